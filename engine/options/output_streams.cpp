// The streams of an output file: one codec context per stream, prepared from
// the pending output options, which the transcode later opens as the
// encoder (or fills from the source for a stream copy).
//
// Everything that can fail (codec lookup, rate-control overrides) happens
// before the stream is added to the container, so a failed call leaves the
// output's streams and its stream set-ups in step.
#include "engine/options/pending_options.h"
#include "engine/picture_fit.h"
#include "engine/picture_size.h"
#include "engine/session.h"
#include "medialib/ff.h"
#include "platform/text_format.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// The encoder of a new stream: the one named, else the container's default
// for the media type (guessed from the format and the file name). Gives
// nullptr when the library has no encoder for the id.
const AVCodec* ChooseEncoder(TCustomFFmpegHlpr& session, const std::string& name, AVMediaType type,
                             const AVFormatContext& output, AVCodecID& id) {
  if (!name.empty()) {
    if (!session.FindCodec(name, type, true, id))
      throw FFMpegException(session.ErrorText);
    return ff::avcodec_find_encoder_by_name(name.c_str());
  }
  id = ff::av_guess_codec(output.oformat, nullptr, output.url, nullptr, type);
  return id != AV_CODEC_ID_NONE ? ff::avcodec_find_encoder(id) : nullptr;
}

TOutputStreamSetup NewSetup(const AVCodec* encoder, AVMediaType type, AVCodecID id,
                            int threadCount) {
  TOutputStreamSetup setup;
  setup.Codec.reset(ff::avcodec_alloc_context3(encoder));
  if (!setup.Codec)
    throw FFMpegException("Could not allocate a codec context");
  setup.Codec->codec_type = type;
  setup.Codec->codec_id = id;
  setup.Codec->thread_count = threadCount;
  return setup;
}

void SetGlobalHeader(AVCodecContext& codec, AVCodecContext* defaults) {
  codec.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (defaults)
    defaults->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

// MPEG-1 has eight frame rates. Its encoder lists a few more that only some
// players know (5, 10, 12 and 15 per second) and refuses them unless told
// to write unofficial streams.
constexpr AVRational kMpeg1FrameRates[] = {{24000, 1001}, {24, 1}, {25, 1},    {30000, 1001},
                                           {30, 1},       {50, 1}, {60000, 1001}, {60, 1},
                                           {0, 0}};

// The rates an encoder takes at the given strictness; nullptr: any.
const AVRational* FrameRatesTaken(const AVCodec* encoder, int strict) {
  if (!encoder)
    return nullptr;
  if (encoder->id == AV_CODEC_ID_MPEG1VIDEO && strict > FF_COMPLIANCE_UNOFFICIAL)
    return kMpeg1FrameRates;
  return encoder->supported_framerates;
}

// The rate to encode at: the wanted one, or, for an encoder that takes only
// listed rates, the first listed rate nearest to it (a 12 fps clip becomes
// 24000/1001 fps MPEG-1, each picture shown twice). Encoders without a list
// still keep their time base in 16-bit fields (MPEG-4 Part 2 refuses a phone
// clip's 90000/2999): the rate becomes the nearest one whose terms fit.
AVRational ChooseFrameRate(const AVCodec* encoder, AVRational wanted, int strict) {
  const AVRational* rates = FrameRatesTaken(encoder, strict);
  if (!rates) {
    AVRational fitting = wanted;
    ff::av_reduce(&fitting.num, &fitting.den, wanted.num, wanted.den, 65535);
    return fitting;
  }
  AVRational best = wanted;
  AVRational bestError{INT_MAX, 1};
  for (const AVRational* rate = rates; rate->num || rate->den; ++rate) {
    AVRational error = ff::av_sub_q(wanted, *rate);
    error.num = std::abs(error.num);
    if (av_cmp_q(error, bestError) < 0) {
      bestError = error;
      best = *rate;
    }
  }
  return best;
}

// The picture's aspect ratio turned into a sample aspect ratio whose terms
// are at most 255.
AVRational SampleAspectRatio(float frameAspect, int width, int height) {
  if (width <= 0)
    return {0, 1};
  const double value = static_cast<double>(frameAspect) * height / width;
  const int exponent =
      std::clamp(static_cast<int>(std::lrint(std::log2(std::fabs(value) + 1e-20))), 0, 29);
  const int64_t den = int64_t{1} << (29 - exponent);
  const int64_t num = std::llrint(value * static_cast<double>(den) + 0.5);
  AVRational ratio{0, 1};
  ff::av_reduce(&ratio.num, &ratio.den, num, den, 255);
  return ratio;
}

// Motion JPEG codes full-range samples and refuses limited-range pictures:
// they are scaled to the full-range twin of their format.
AVPixelFormat FullRangeTwin(AVPixelFormat format) {
  switch (format) {
  case AV_PIX_FMT_YUV420P:
    return AV_PIX_FMT_YUVJ420P;
  case AV_PIX_FMT_YUV422P:
    return AV_PIX_FMT_YUVJ422P;
  case AV_PIX_FMT_YUV444P:
    return AV_PIX_FMT_YUVJ444P;
  default:
    return format;
  }
}

// The wanted pixel format when the encoder takes it, else the encoder's first.
AVPixelFormat ChoosePixelFormat(const AVCodec* encoder, int wanted) {
  auto format = static_cast<AVPixelFormat>(wanted);
  if (!encoder || !encoder->pix_fmts)
    return format;
  if (encoder->id == AV_CODEC_ID_MJPEG)
    format = FullRangeTwin(format);
  for (const AVPixelFormat* listed = encoder->pix_fmts; *listed != AV_PIX_FMT_NONE; ++listed) {
    if (*listed == format)
      return format;
  }
  return encoder->pix_fmts[0];
}

// A picture size in whole colour samples of `format`: an odd size of the
// source (853x480) would be refused by most encoders of subsampled formats,
// so it is rounded down and the picture scaled by that pixel.
int WholeColourSamples(int size, int log2Subsampling) {
  const int mask = (1 << log2Subsampling) - 1;
  return size > mask ? size & ~mask : size;
}

// The frame as given, the picture stretched to it; the pixel shape makes the
// frame shown with FrameAspectRatio. An encoder that codes only some sizes
// gets the nearest (RealVideo 1.0: whole macroblocks, rounded down).
void StretchPictureToFrame(const TCustomFFmpegHlpr& session, const AVCodec* encoder,
                           AVCodecContext& codec) {
  if (encoder && encoder->id == AV_CODEC_ID_RV10) {
    const TPictureSize size = EncoderFrameSize(encoder->id, codec.width, codec.height, false);
    codec.width = size.Width;
    codec.height = size.Height;
  }
  codec.sample_aspect_ratio =
      SampleAspectRatio(session.FrameAspectRatio, codec.width, codec.height);
}

// The picture keeps the shape it is shown with (the one chosen, else the
// source's): the frame is flagged with the nearest shape the format can
// flag, or carries the picture's own where the frame is the source's size,
// and the picture is scaled into it with the rest padded.
void FitPictureInFrame(TCustomFFmpegHlpr& session, const AVCodec* encoder, AVCodecContext& codec) {
  const AVCodecID id = encoder ? encoder->id : codec.codec_id;
  const double wanted =
      session.ChosenAspectRatio > 0 ? session.ChosenAspectRatio : session.SourceAspectRatio;
  const TPictureSize size = EncoderFrameSize(id, codec.width, codec.height, true);
  const bool sizeImposed = size.Width != codec.width || size.Height != codec.height;
  codec.width = size.Width;
  codec.height = size.Height;
  double frameShape = wanted;
  if (!session.TargetFrameShapes.empty())
    frameShape = NearestShape(session.TargetFrameShapes, wanted);
  else if (session.FrameSizeChosen || sizeImposed)
    frameShape = static_cast<double>(codec.width) / codec.height;
  codec.sample_aspect_ratio =
      id == AV_CODEC_ID_H263
          ? AVRational{12, 11}
          : SampleAspectRatio(static_cast<float>(frameShape), codec.width, codec.height);
  const AVPixFmtDescriptor* format = ff::av_pix_fmt_desc_get(codec.pix_fmt);
  const TFittedPicture fitted =
      FitPicture(codec.width, codec.height,
                 ShownFrameShape(id, codec.sample_aspect_ratio, codec.width, codec.height), wanted,
                 std::max(2, format ? 1 << format->log2_chroma_w : 2),
                 std::max(2, format ? 1 << format->log2_chroma_h : 2));
  session.FrameWidth = fitted.Width;
  session.FrameHeight = fitted.Height;
  session.PadTop = fitted.PadTop;
  session.PadBottom = fitted.PadBottom;
  session.PadLeft = fitted.PadLeft;
  session.PadRight = fitted.PadRight;
}

// A quantiser matrix in library memory: the codec context frees it with
// itself.
uint16_t* LibraryMatrix(const std::vector<uint16_t>& matrix) {
  if (matrix.empty())
    return nullptr;
  auto* copy = static_cast<uint16_t*>(ff::av_mallocz(64 * sizeof(uint16_t)));
  if (!copy)
    throw FFMpegException("Could not allocate a quantiser matrix");
  std::copy_n(matrix.begin(), std::min<std::size_t>(matrix.size(), 64), copy);
  return copy;
}

[[noreturn]] void RcOverrideError() {
  throw FFMpegException("error parsing rc_override");
}

// A frame number of an override entry: it must be followed by more text,
// whose first character (the separator) is skipped.
int ReadFrameBound(const char*& text) {
  char* stop = nullptr;
  errno = 0;
  const long value = std::strtol(text, &stop, 10);
  if (stop == text || *stop == '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX)
    RcOverrideError();
  text = stop + 1;
  return static_cast<int>(value);
}

// "start,end,q/start,end,q/...": q > 0 is a fixed quantiser; q <= 0 a
// quality factor of -q percent. The entries go into the codec context's
// override array (library memory, freed with the context).
void ParseRcOverride(const std::string& text, AVCodecContext& codec) {
  const char* position = text.c_str();
  for (;;) {
    RcOverride entry{};
    entry.start_frame = ReadFrameBound(position);
    entry.end_frame = ReadFrameBound(position);
    const char* qText = position;
    const long q = std::clamp<long>(std::strtol(qText, nullptr, 10), INT_MIN + 1, INT_MAX);
    entry.qscale = q > 0 ? static_cast<int>(q) : 0;
    entry.quality_factor = q > 0 ? 1.0f : -static_cast<float>(q) / 100.0f;

    const int count = codec.rc_override_count;
    auto* grown = static_cast<RcOverride*>(ff::av_realloc(
        codec.rc_override, sizeof(RcOverride) * (static_cast<std::size_t>(count) + 1)));
    if (!grown)
      throw FFMpegException("Could not allocate the rate-control overrides");
    grown[count] = entry;
    codec.rc_override = grown;
    codec.rc_override_count = count + 1;

    const char* slash = std::strchr(qText, '/');
    if (!slash)
      return;
    position = slash + 1;
  }
}

// Adds the prepared stream to the container and keeps its set-up beside it.
// The stream's language is the first three characters of `language`.
void AddStream(TOutputFile& output, TOutputStreamSetup setup, const std::string& language) {
  AVStream* stream = ff::avformat_new_stream(output.Context.get(), nullptr);
  if (!stream)
    throw FFMpegException("Could not alloc stream");
  const AVCodecContext& codec = *setup.Codec;
  stream->codecpar->codec_type = codec.codec_type;
  stream->codecpar->codec_id = codec.codec_id;
  if (codec.time_base.num > 0 && codec.time_base.den > 0)
    stream->time_base = codec.time_base;
  if (codec.codec_type == AVMEDIA_TYPE_VIDEO)
    stream->sample_aspect_ratio = codec.sample_aspect_ratio;
  if (!language.empty())
    ff::av_dict_set(&stream->metadata, "language", language.substr(0, 3).c_str(), 0);
  output.Streams.push_back(std::move(setup));
}

} // namespace

bool TCustomFFmpegHlpr::KeepsPictureShape() const {
  const float wanted = ChosenAspectRatio > 0 ? ChosenAspectRatio : SourceAspectRatio;
  return KeepPictureShape && wanted > 0 && (PadTop | PadBottom | PadLeft | PadRight) == 0 &&
         (CropTop | CropBottom | CropLeft | CropRight) == 0;
}

void TCustomFFmpegHlpr::NewVideoStream(TOutputFile& output) {
  TScopeExit consume([this] { ClearPendingStreamOptions(*this, AVMEDIA_TYPE_VIDEO); });
  const AVFormatContext& context = *output.Context;
  AVCodecContext* defaults = CodecDefaults[AVMEDIA_TYPE_VIDEO].get();

  AVCodecID id = AV_CODEC_ID_NONE;
  const AVCodec* encoder =
      VideoStreamCopy ? nullptr
                      : ChooseEncoder(*this, VideoCodecName, AVMEDIA_TYPE_VIDEO, context, id);
  TOutputStreamSetup setup = NewSetup(encoder, AVMEDIA_TYPE_VIDEO, id, ThreadCount);
  AVCodecContext& codec = *setup.Codec;

  if ((VideoGlobalHeader & 1) ||
      (VideoGlobalHeader == 0 && (context.oformat->flags & AVFMT_GLOBALHEADER)))
    SetGlobalHeader(codec, defaults);
  if (VideoGlobalHeader & 2) {
    codec.flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    if (defaults)
      defaults->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
  }

  if (VideoStreamCopy) {
    setup.StreamCopy = true;
  } else {
    CopyPendingOptions(OptionNames, defaults, &codec,
                       AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
    const AVRational fps = FrameRate.num > 0 && FrameRate.den > 0 ? FrameRate : AVRational{25, 1};
    const AVRational rate = ChooseFrameRate(encoder, fps, Strict);
    codec.time_base = {rate.den, rate.num};
    codec.framerate = rate;
    codec.pix_fmt = ChoosePixelFormat(encoder, FramePixFmt);
    const int64_t width = PaddedSize(FrameWidth, PadLeft, PadRight);
    const int64_t height = PaddedSize(FrameHeight, PadTop, PadBottom);
    // No size at all is left to the encoder to refuse; a size the
    // libraries cannot hold is refused here.
    if ((width != 0 || height != 0) && !LibrariesTakePictureSize(width, height))
      throw FFMpegException(platform::FormatText(
          "Picture size %lldx%lld (frame size and padding) is larger than the libraries accept",
          static_cast<long long>(width), static_cast<long long>(height)));
    codec.width = static_cast<int>(width);
    codec.height = static_cast<int>(height);
    if (const AVPixFmtDescriptor* format = ff::av_pix_fmt_desc_get(codec.pix_fmt)) {
      codec.width = WholeColourSamples(codec.width, format->log2_chroma_w);
      codec.height = WholeColourSamples(codec.height, format->log2_chroma_h);
    }
    if (KeepsPictureShape())
      FitPictureInFrame(*this, encoder, codec);
    else
      StretchPictureToFrame(*this, encoder, codec);
    if (VideoCodecTag != 0)
      codec.codec_tag = VideoCodecTag;
    if (IntraOnly)
      codec.gop_size = 0;
    if (VideoQScale != 0 || SameQuality) {
      codec.flags |= AV_CODEC_FLAG_QSCALE;
      setup.Quality = FF_QP2LAMBDA * VideoQScale;
      codec.global_quality = static_cast<int>(setup.Quality);
    }
    codec.intra_matrix = LibraryMatrix(IntraMatrix);
    codec.inter_matrix = LibraryMatrix(InterMatrix);
    codec.max_qdiff = VideoQDiff;
    if (!VideoRcOverride.empty())
      ParseRcOverride(VideoRcOverride, codec);
    if (codec.rc_initial_buffer_occupancy == 0)
      codec.rc_initial_buffer_occupancy = static_cast<int>(int64_t{codec.rc_buffer_size} * 3 / 4);
    codec.intra_dc_precision = IntraDcPrecision - 8;
    codec.strict_std_compliance = Strict;
    if (DoPsnr)
      codec.flags |= AV_CODEC_FLAG_PSNR;
    if (DoPass == 1)
      codec.flags |= AV_CODEC_FLAG_PASS1;
    else if (DoPass != 0)
      codec.flags |= AV_CODEC_FLAG_PASS2;
    setup.EncoderOptions = PrivateCodecOptions[AVMEDIA_TYPE_VIDEO];
  }
  AddStream(output, std::move(setup), "");
}

void TCustomFFmpegHlpr::NewAudioStream(TOutputFile& output) {
  TScopeExit consume([this] { ClearPendingStreamOptions(*this, AVMEDIA_TYPE_AUDIO); });
  const AVFormatContext& context = *output.Context;
  AVCodecContext* defaults = CodecDefaults[AVMEDIA_TYPE_AUDIO].get();

  AVCodecID id = AV_CODEC_ID_NONE;
  const AVCodec* encoder =
      AudioStreamCopy ? nullptr
                      : ChooseEncoder(*this, AudioCodecName, AVMEDIA_TYPE_AUDIO, context, id);
  TOutputStreamSetup setup = NewSetup(encoder, AVMEDIA_TYPE_AUDIO, id, ThreadCount);
  AVCodecContext& codec = *setup.Codec;
  codec.strict_std_compliance = Strict;
  if (context.oformat->flags & AVFMT_GLOBALHEADER)
    SetGlobalHeader(codec, defaults);

  if (AudioStreamCopy) {
    setup.StreamCopy = true;
  } else {
    CopyPendingOptions(OptionNames, defaults, &codec,
                       AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
    if (AudioQScale > -99999.0f) {
      codec.flags |= AV_CODEC_FLAG_QSCALE;
      setup.Quality = FF_QP2LAMBDA * AudioQScale;
      codec.global_quality = static_cast<int>(setup.Quality);
    }
    setup.EncoderOptions = PrivateCodecOptions[AVMEDIA_TYPE_AUDIO];
  }
  if (AudioChannels > 0) {
    ff::av_channel_layout_uninit(&codec.ch_layout);
    ff::av_channel_layout_default(&codec.ch_layout, AudioChannels);
  }
  codec.sample_rate = AudioSampleRate;
  if (AudioSampleRate > 0)
    codec.time_base = {1, AudioSampleRate};
  AddStream(output, std::move(setup), AudioLanguage);
}

void TCustomFFmpegHlpr::NewSubtitleStream(TOutputFile& output) {
  TScopeExit consume([this] { ClearPendingStreamOptions(*this, AVMEDIA_TYPE_SUBTITLE); });
  const AVFormatContext& context = *output.Context;

  AVCodecID id = AV_CODEC_ID_NONE;
  const AVCodec* encoder = SubtitleStreamCopy ? nullptr
                                              : ChooseEncoder(*this, SubtitleCodecName,
                                                              AVMEDIA_TYPE_SUBTITLE, context, id);
  TOutputStreamSetup setup = NewSetup(encoder, AVMEDIA_TYPE_SUBTITLE, id, ThreadCount);
  if (SubtitleStreamCopy) {
    setup.StreamCopy = true;
  } else {
    CopyPendingOptions(OptionNames, CodecDefaults[AVMEDIA_TYPE_SUBTITLE].get(), setup.Codec.get(),
                       AV_OPT_FLAG_SUBTITLE_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
    setup.EncoderOptions = PrivateCodecOptions[AVMEDIA_TYPE_SUBTITLE];
  }
  AddStream(output, std::move(setup), SubtitleLanguage);
}

} // namespace engine
