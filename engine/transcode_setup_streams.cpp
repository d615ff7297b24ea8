// Codec parameters of each output stream: taken from the source for a stream
// copy, or prepared for the encoder (audio FIFO and resampling decision,
// crop/pad/scale state, two-pass statistics files) for a re-encoded stream.
#include "engine/transcode_setup_steps.h"
#include "engine/pass_statistics.h"

#include "engine/picture_colours.h"
#include "engine/picture_size.h"

#include "medialib/ff.h"
#include "platform/text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace engine {

namespace {

using platform::FormatText;

void CopyLanguageAndDisposition(const TInputStreamState& ist, TOutputStreamState& ost) {
  const AVDictionaryEntry* own = ff::av_dict_get(ost.Stream->metadata, "language", nullptr, 0);
  const AVDictionaryEntry* source = ff::av_dict_get(ist.Stream->metadata, "language", nullptr, 0);
  if ((!own || !*own->value) && source)
    ff::av_dict_set(&ost.Stream->metadata, "language", source->value, 0);
  ost.Stream->disposition = ist.Stream->disposition;
}

bool IsPositive(AVRational q) {
  return q.num > 0 && q.den > 0;
}

// The time base a codec of the stream counts in: a frame period of video
// (from the stream's frame rate: decoders no longer keep one), a sample
// period of sound; {0, 1} when the stream does not tell.
AVRational CodecPeriod(const TInputStreamState& ist) {
  const AVCodecParameters* par = ist.Stream->codecpar;
  if (par->codec_type == AVMEDIA_TYPE_AUDIO)
    return par->sample_rate > 0 ? AVRational{1, par->sample_rate} : AVRational{0, 1};
  if (par->codec_type != AVMEDIA_TYPE_VIDEO)
    return {0, 1};
  AVRational rate = ist.Stream->avg_frame_rate;
  if (!IsPositive(rate))
    rate = ist.Stream->r_frame_rate;
  return IsPositive(rate) ? av_inv_q(rate) : AVRational{0, 1};
}

// The input's tag is kept when the muxer has no tag table, when its table
// knows that tag for this very codec, or when it has no tag of its own for
// the codec. A tag the table gives to another codec is dropped, so the muxer
// picks its own instead of refusing the header.
uint32_t CopiedCodecTag(const AVOutputFormat* format, const AVCodecParameters& in) {
  const AVCodecTag* const* tags = format->codec_tag;
  if (!tags || ff::av_codec_get_id(tags, in.codec_tag) == in.codec_id ||
      ff::av_codec_get_tag(tags, in.codec_id) == 0)
    return in.codec_tag;
  return 0;
}

// A copied stream keeps its display rotation where the container has a
// place for it (the MP4 family writes it into the track header). Elsewhere
// (Matroska, AVI...) copied pictures cannot be turned: the user is told.
void CopyDisplayRotation(TCustomFFmpegHlpr& session, const TInputStreamState& ist,
                         TOutputStreamState& ost) {
  size_t size = 0;
  const uint8_t* matrix = ff::av_stream_get_side_data(ist.Stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!matrix)
    return;
  const std::string_view muxer = session.OutputFiles[ost.FileIndex].Context->oformat->name;
  bool kept = false;
  for (std::string_view name : {"mov", "mp4", "3gp", "3g2", "psp", "ipod", "ismv", "f4v"})
    kept = kept || muxer == name;
  if (!kept) {
    if (session.Verbose >= 0 && session.HasLogHandler())
      session.Log(1, FormatText("The display rotation of input stream #%d.%d is not kept: the %s "
                                "muxer has no place for it (a re-encode turns the pictures)",
                                ist.FileIndex, ist.StreamIndex, muxer.data()));
    return;
  }
  uint8_t* copy = ff::av_stream_new_side_data(ost.Stream, AV_PKT_DATA_DISPLAYMATRIX, size);
  if (!copy)
    throw FFMpegException("av_mallocz fail");
  std::memcpy(copy, matrix, size);
}

void SetupStreamCopy(TTranscodeRun& run, TOutputStreamState& ost, const TInputStreamState& ist) {
  TCustomFFmpegHlpr& session = run.Session;
  AVCodecParameters* out = ost.Stream->codecpar;
  const AVCodecParameters* in = ist.Stream->codecpar;
  const uint32_t ownTag = ost.Encoder ? ost.Encoder->codec_tag : 0;
  if (ff::avcodec_parameters_copy(out, in) < 0)
    throw FFMpegException("av_mallocz fail");
  const AVOutputFormat* format = session.OutputFiles[ost.FileIndex].Context->oformat;
  out->codec_tag = ownTag != 0 ? ownTag : CopiedCodecTag(format, *in);

  // The codec's own period (a frame of video, a sample of sound) coarser
  // than a very fine stream time base is the better clock for the copy;
  // otherwise the stream's own. Muxers that count in their stream's time
  // base (AVI) would write 90000 chunk slots a second from a program stream.
  const AVRational codecBase = CodecPeriod(ist);
  const AVRational streamBase = ist.Stream->time_base;
  ost.Stream->time_base =
      IsPositive(codecBase) && av_q2d(codecBase) > av_q2d(streamBase) && av_q2d(streamBase) < 0.001
          ? codecBase
          : streamBase;

  CopyDisplayRotation(session, ist, ost);
  switch (in->codec_type) {
  case AVMEDIA_TYPE_AUDIO:
    if ((out->block_align == 1 && out->codec_id == AV_CODEC_ID_MP3) ||
        out->codec_id == AV_CODEC_ID_AC3)
      out->block_align = 0;
    break;
  case AVMEDIA_TYPE_VIDEO:
    if (session.UsingVhook)
      throw FFMpegException("-vcodec copy and -vhook are incompatible (frames are not decoded)");
    break;
  case AVMEDIA_TYPE_SUBTITLE:
    break;
  default:
    throw FFMpegException("invalid codec_type of output stream");
  }
  // The stream's codec context mirrors what is written, for the log and the
  // report.
  if (ost.Encoder) {
    ff::avcodec_parameters_to_context(ost.Encoder, out);
    ost.Encoder->time_base = ost.Stream->time_base;
  }
}

template <class T, class Pred> const T* FindInList(const T* list, T end, Pred pred) {
  for (; list && *list != end; ++list)
    if (pred(*list))
      return list;
  return nullptr;
}

// Flash files (SWF, FLV) carry sound at 44.1 kHz and its halves only.
constexpr int kFlashSampleRates[] = {44100, 22050, 11025, 0};

// The sample rates a container takes; nullptr: any.
const int* ContainerSampleRates(const AVOutputFormat& format) {
  const std::string_view name = format.name;
  return name == "swf" || name == "flv" ? kFlashSampleRates : nullptr;
}

// The wanted rate when both lists take it, else the nearest one that both
// take (either list may be nullptr: any rate); the wanted rate when none is
// in both.
int ChooseSampleRate(int wanted, const int* encoderRates, const int* containerRates) {
  auto takes = [](const int* list, int rate) {
    return !list || FindInList(list, 0, [&](int r) { return r == rate; });
  };
  if (takes(encoderRates, wanted) && takes(containerRates, wanted))
    return wanted;
  const int* candidates = containerRates ? containerRates : encoderRates;
  int best = 0;
  for (const int* r = candidates; *r; ++r)
    if (takes(encoderRates, *r) && (best == 0 || std::abs(*r - wanted) < std::abs(best - wanted)))
      best = *r;
  return best != 0 ? best : wanted;
}

// Fills what output creation left open for the chosen encoder: the sample
// format, the channel layout and a sample rate both the encoder and the
// container take.
void CompleteAudioEncoder(AVCodecContext& enc, const AVCodecContext* dec,
                          const AVOutputFormat& container) {
  const AVCodec* codec = enc.codec ? enc.codec : ff::avcodec_find_encoder(enc.codec_id);
  if (!codec)
    return; // the encoder open reports it
  if (codec->sample_fmts && !FindInList(codec->sample_fmts, AV_SAMPLE_FMT_NONE,
                                        [&](AVSampleFormat f) { return f == enc.sample_fmt; }))
    enc.sample_fmt = codec->sample_fmts[0];
  if (enc.sample_fmt == AV_SAMPLE_FMT_NONE)
    enc.sample_fmt = AV_SAMPLE_FMT_S16;

  int channels = enc.ch_layout.nb_channels;
  if (channels <= 0)
    channels = dec ? dec->ch_layout.nb_channels : 2;
  if (enc.ch_layout.order != AV_CHANNEL_ORDER_NATIVE || enc.ch_layout.nb_channels != channels) {
    ff::av_channel_layout_uninit(&enc.ch_layout);
    ff::av_channel_layout_default(&enc.ch_layout, channels);
  }
  if (codec->ch_layouts) {
    bool listed = false;
    const AVChannelLayout* sameCount = nullptr;
    const AVChannelLayout* fewer = nullptr; // the most channels below the wanted count
    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels != 0; ++l) {
      listed = listed || ff::av_channel_layout_compare(l, &enc.ch_layout) == 0;
      if (!sameCount && l->nb_channels == channels)
        sameCount = l;
      if (l->nb_channels < channels && (!fewer || l->nb_channels > fewer->nb_channels))
        fewer = l;
    }
    // An encoder that takes fewer channels gets a downmix to the most it
    // takes (5.1 into MP3 or MP2 becomes stereo), as a rate it lacks gets
    // the nearest one below.
    const AVChannelLayout* chosen = sameCount ? sameCount : fewer;
    if (!listed && chosen)
      ff::av_channel_layout_copy(&enc.ch_layout, chosen);
  }

  if (enc.sample_rate <= 0)
    enc.sample_rate = dec && dec->sample_rate > 0 ? dec->sample_rate : 44100;
  enc.sample_rate =
      ChooseSampleRate(enc.sample_rate, codec->supported_samplerates, ContainerSampleRates(container));
  if (!IsPositive(enc.time_base) || enc.time_base.den != enc.sample_rate)
    enc.time_base = AVRational{1, enc.sample_rate};
}

// A stream the probe could not describe (a damaged header, a file cut
// before its first picture, a pipe that gives the header after the data):
// what would go into the scaler or resampler is unknown.
// Read from a pipe, a file whose index follows its pictures (MP4 and MOV as
// cameras write them) cannot be described before the pictures went by.
[[noreturn]] void RefuseIncompleteStream(const TTranscodeRun& run, const TInputStreamState& ist,
                                         const char* missing) {
  const AVIOContext* io = run.Session.InputFiles[ist.FileIndex].Context->pb;
  const bool piped = io && !(io->seekable & AVIO_SEEKABLE_NORMAL);
  throw FFMpegException(FormatText(
      "Input stream #%d.%d cannot be converted: its %s is not known (%s)", ist.FileIndex,
      ist.StreamIndex, missing,
      piped ? "the input is read without seeking and may have its index at the end: give it as a "
              "file"
            : "the file may be damaged or cut short"));
}

void SetupAudioEncoding(TTranscodeRun& run, TOutputStreamState& ost, TInputStreamState& ist) {
  const AVCodecParameters* in = ist.Stream->codecpar;
  if (in->sample_rate <= 0 || in->ch_layout.nb_channels <= 0)
    RefuseIncompleteStream(run, ist, "sample rate or channel count");
  ost.AudioFifo.reset(ff::av_fifo_alloc2(1024, 1, AV_FIFO_FLAG_AUTO_GROW));
  if (!ost.AudioFifo)
    throw FFMpegException("av_fifo_init fail");
  CompleteAudioEncoder(*ost.Encoder, ist.Decoder,
                       *run.Session.OutputFiles[ost.FileIndex].Context->oformat);
  const int inputRate = ist.Decoder ? ist.Decoder->sample_rate : ist.Stream->codecpar->sample_rate;
  ost.AudioResample = ost.Encoder->sample_rate != inputRate || run.Session.AudioSyncMethod > 1;
}

// A picture of the encoder's size and format with its own buffer.
medialib::TFramePtr AllocatePicture(const AVCodecContext& enc, const char* failure) {
  medialib::TFramePtr picture(ff::av_frame_alloc());
  if (!picture)
    throw FFMpegException(failure);
  picture->format = enc.pix_fmt;
  picture->width = enc.width;
  picture->height = enc.height;
  if (ff::av_frame_get_buffer(picture.get(), 0) < 0)
    throw FFMpegException(failure);
  return picture;
}

void SetupVideoEncoding(TTranscodeRun& run, TOutputStreamState& ost, TInputStreamState& ist) {
  TCustomFFmpegHlpr& session = run.Session;
  AVCodecContext& enc = *ost.Encoder;
  const AVCodecParameters* in = ist.Stream->codecpar;
  int inWidth = ist.Decoder ? ist.Decoder->width : in->width;
  int inHeight = ist.Decoder ? ist.Decoder->height : in->height;
  AVPixelFormat inFormat =
      ist.Decoder ? ist.Decoder->pix_fmt : static_cast<AVPixelFormat>(in->format);
  if (inWidth <= 0 || inHeight <= 0 || !ff::av_pix_fmt_desc_get(inFormat))
    RefuseIncompleteStream(run, ist, "picture size or pixel format");
  // Everything after the turn sees upright pictures.
  if (const int turn = DisplayRotation(*ist.Stream)) {
    ost.Rotation = std::make_unique<TPictureRotation>(turn);
    if (ost.Rotation->SwapsSize())
      std::swap(inWidth, inHeight);
    inFormat = TPictureRotation::TurnedFormat(inFormat);
  }
  if (enc.pix_fmt == AV_PIX_FMT_NONE)
    enc.pix_fmt = inFormat;

  // Bands are summed in 64 bits: each may be as large as an int holds. Crop
  // bands were checked against the frame size known when they were set; the
  // picture the decoder gives is what they must leave something of.
  const int64_t cropWidth = int64_t{session.CropLeft} + session.CropRight;
  const int64_t cropHeight = int64_t{session.CropTop} + session.CropBottom;
  const int64_t padWidth = int64_t{session.PadLeft} + session.PadRight;
  const int64_t padHeight = int64_t{session.PadTop} + session.PadBottom;
  if (cropHeight > 0 && cropHeight >= inHeight)
    throw FFMpegException(kVerticalCropRange);
  if (cropWidth > 0 && cropWidth >= inWidth)
    throw FFMpegException(kHorizontalCropRange);
  if ((padWidth > 0 && padWidth >= enc.width) || (padHeight > 0 && padHeight >= enc.height))
    throw FFMpegException(
        FormatText("Padding leaves no picture in the %dx%d output", enc.width, enc.height));
  ost.VideoCrop = cropWidth + cropHeight != 0;
  ost.VideoPad = padWidth + padHeight != 0;
  ost.VideoResample = enc.width != inWidth - cropWidth + padWidth ||
                      enc.height != inHeight - cropHeight + padHeight || enc.pix_fmt != inFormat;
  if (ost.VideoCrop) {
    ost.TopBand = session.CropTop;
    ost.LeftBand = session.CropLeft;
  }
  if (ost.VideoPad) {
    ost.PadTop = session.PadTop;
    ost.PadBottom = session.PadBottom;
    ost.PadLeft = session.PadLeft;
    ost.PadRight = session.PadRight;
    if (!ost.VideoResample)
      ost.TempPicture = AllocatePicture(enc, "avpicture_alloc fail");
  }
  int64_t flags = session.SwsFlags;
  if (session.ScalerDefaults &&
      ff::av_opt_get_int(session.ScalerDefaults.get(), "sws_flags", 0, &flags) >= 0)
    session.SwsFlags = static_cast<int>(flags);
  DescribeEncodedColours(run, ost, ist, inFormat, inHeight);
  if (ost.VideoResample) {
    ost.TempPicture = AllocatePicture(enc, "Cannot allocate temp picture, check pix fmt");
    const int sourceWidth = static_cast<int>(inWidth - cropWidth);
    const int sourceHeight = static_cast<int>(inHeight - cropHeight);
    ost.Scaler = MakePictureScaler(session, ost, sourceWidth, sourceHeight, inFormat);
    if (!ost.Scaler)
      throw FFMpegException("Cannot get resampling context");
    ost.ResampleHeight = sourceHeight;
  }
}

void OpenPassLogFile(TTranscodeRun& run, TOutputStreamState& ost, int runningNumber) {
  const int flags = ost.Encoder->flags;
  if (!(flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)))
    return;
  const std::string name = PassLogFileNameFor(run.Session, runningNumber);
  ClaimStatisticsFile(run, name, flags & AV_CODEC_FLAG_PASS1 ? TClaimUse::cuWrite : TClaimUse::cuRead);
  // Encoders that keep their statistics file themselves (libx264, libx265)
  // ignore the context's statistics text and would write a file of their own
  // name into the working folder: give them ours instead.
  if (ost.Encoder->priv_data && ost.Setup &&
      ff::av_opt_find(ost.Encoder->priv_data, "stats", nullptr, 0, 0)) {
    if (!ost.Setup->EncoderOptions.Get("stats"))
      ost.Setup->EncoderOptions.Set("stats", name.c_str());
    if (flags & AV_CODEC_FLAG_PASS1)
      CheckLibraryStatisticsFiles(run, ost.Setup->EncoderOptions.Get("stats"));
    return;
  }
  if (flags & AV_CODEC_FLAG_PASS1) {
    ost.PassLogFile = CreateRunStatisticsFile(run, name, "creat file fail: ");
    return;
  }
  TFilePtr file(std::fopen(name.c_str(), "r"));
  if (!file)
    throw FFMpegException("creat open fail: " + name);
  std::fseek(file.get(), 0, SEEK_END);
  const long size = std::ftell(file.get());
  std::fseek(file.get(), 0, SEEK_SET);
  ost.PassStatsIn.reset(ff::av_malloc(static_cast<size_t>(size < 0 ? 0 : size) + 1));
  if (size < 0 || !ost.PassStatsIn)
    throw FFMpegException("Could not allocate log buffer");
  char* text = static_cast<char*>(ost.PassStatsIn.get());
  const size_t read = std::fread(text, 1, static_cast<size_t>(size), file.get());
  text[read] = '\0';
  // The encoders' rate control reads the text as a C string and, when it is
  // empty, one byte past its end.
  if (text[0] == '\0')
    throw FFMpegException("The two-pass log file '" + name +
                          "' holds no statistics; run the first pass first");
  // Damaged statistics would stop the program (pass_statistics.h); whether
  // the bit rate can be reached is checked once the encoder's options are
  // final, as it opens.
  const AVCodec* encoder = EncoderOf(*ost.Encoder);
  if (encoder && ReadsMpegVideoPassStatistics(*encoder))
    if (const std::string damage = DamageInPassStatistics(text); !damage.empty())
      throw FFMpegException("The two-pass log file '" + name + "' is damaged (" + damage +
                            "); run the first pass again");
  ost.Encoder->stats_in = text;
}

} // namespace

std::string PassLogFileNameFor(const TCustomFFmpegHlpr& session, int runningNumber) {
  std::string name = session.PassLogFileName.empty() ? "ffmpeg2pass" : session.PassLogFileName;
  name += FormatText("-%d.log", runningNumber);
  if (name.size() > 1023)
    name.resize(1023);
  return name;
}

void SetupOutputStream(TTranscodeRun& run, TOutputStreamState& ost, int runningNumber) {
  TInputStreamState& ist = run.InputStreams[ost.SourceIndex];
  CopyLanguageAndDisposition(ist, ost);
  if (ost.Setup && ost.Setup->StreamCopy) {
    SetupStreamCopy(run, ost, ist);
    return;
  }
  if (!ost.Encoder)
    throw FFMpegException("invalid codec_type of output stream");
  switch (ost.Encoder->codec_type) {
  case AVMEDIA_TYPE_AUDIO:
    SetupAudioEncoding(run, ost, ist);
    break;
  case AVMEDIA_TYPE_VIDEO:
    SetupVideoEncoding(run, ost, ist);
    break;
  case AVMEDIA_TYPE_SUBTITLE:
    // Subtitle encoders refuse to open without a time base; the input's
    // serves (the packets are stamped in the stream's own).
    if (ost.Encoder->time_base.num <= 0 || ost.Encoder->time_base.den <= 0)
      ost.Encoder->time_base = ist.Stream->time_base;
    break;
  default:
    throw FFMpegException("invalid codec_type of output stream");
  }
  ist.DecodingNeeded = true;
  ost.EncodingNeeded = true;
  OpenPassLogFile(run, ost, runningNumber);
}

} // namespace engine
