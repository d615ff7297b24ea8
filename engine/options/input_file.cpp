// Opening an input file: the demuxer with the pending input options, the
// stream probe, the start-time seek and the session's own codec context per
// stream. The source's picture and sound facts are copied into the option
// fields, so an output created afterwards takes them where the user gave none.
#include "engine/options/pending_options.h"
#include "engine/picture_rotation.h"
#include "engine/picture_size.h"
#include "engine/session.h"
#include "medialib/error_text.h"
#include "medialib/ff.h"
#include "platform/text_format.h"
#include "platform/text_rules.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string_view>

namespace engine {

namespace {

bool DemuxerHasOption(const AVInputFormat& format, const char* name) {
  return format.priv_class && ff::av_opt_find(const_cast<AVClass**>(&format.priv_class), name,
                                              nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
}

// The demuxer options made from the capture and raw-input settings, for the
// forced demuxer where it has them. Picture settings are given only when
// set. The sound settings always hold a value (their defaults), so they go
// only to a forced demuxer: a probed one knows its own rate and channels.
medialib::TDictionary DemuxerOptions(const TSessionOptions& options) {
  const AVInputFormat* forced = options.ForcedInputFormat;
  medialib::TDictionary dict;
  auto set = [&](const char* name, const std::string& value) {
    if (!forced || DemuxerHasOption(*forced, name))
      dict.Set(name, value.c_str());
  };
  const int64_t width = PaddedSize(options.FrameWidth, options.PadLeft, options.PadRight);
  const int64_t height = PaddedSize(options.FrameHeight, options.PadTop, options.PadBottom);
  if (width > 0 && height > 0)
    set("video_size", platform::FormatText("%lldx%lld", static_cast<long long>(width),
                                           static_cast<long long>(height)));
  if (options.FramePixFmt != AV_PIX_FMT_NONE) {
    if (const char* name = ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(options.FramePixFmt)))
      set("pixel_format", name);
  }
  if (options.FrameRate.num > 0 && options.FrameRate.den > 0)
    set("framerate", platform::FormatText("%d/%d", options.FrameRate.num, options.FrameRate.den));
  if (forced && options.AudioSampleRate > 0)
    set("sample_rate", std::to_string(options.AudioSampleRate));
  if (forced && options.AudioChannels > 0)
    set("channels", std::to_string(options.AudioChannels));
  if (options.VideoChannel != 0)
    set("channel", std::to_string(options.VideoChannel));
  if (!options.VideoStandard.empty())
    set("standard", options.VideoStandard);
  if (options.LoopInput != 0)
    set("loop", std::to_string(options.LoopInput));
  return dict;
}

// RealMedia video often comes without a pixel format; it decodes as planar
// YUV 4:2:0. The test is on the name's extension (with its dot, any case)
// being a leading part of ".rmvb".
bool IsRealMediaName(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return false;
  const std::string extension = platform::LowerCase(std::string_view(fileName).substr(dot));
  return std::string_view(".rmvb").starts_with(extension);
}

// A decoder forced by name wins over what the probe found. The demuxer
// applies it only to packets it reads, and the probe may read none.
void ApplyForcedCodecId(const AVFormatContext& context, AVStream& stream) {
  AVCodecID forced = AV_CODEC_ID_NONE;
  switch (stream.codecpar->codec_type) {
  case AVMEDIA_TYPE_VIDEO:
    forced = context.video_codec_id;
    break;
  case AVMEDIA_TYPE_AUDIO:
    forced = context.audio_codec_id;
    break;
  case AVMEDIA_TYPE_SUBTITLE:
    forced = context.subtitle_codec_id;
    break;
  default:
    break;
  }
  if (forced != AV_CODEC_ID_NONE)
    stream.codecpar->codec_id = forced;
}

// The session's codec context of one input stream: made for the stream's
// decoder (none when the library has no decoder for it) and filled from the
// stream's parameters.
medialib::TCodecContextPtr StreamCodecContext(const AVStream& stream) {
  const AVCodec* decoder = ff::avcodec_find_decoder(stream.codecpar->codec_id);
  medialib::TCodecContextPtr codec(ff::avcodec_alloc_context3(decoder));
  if (!codec)
    throw FFMpegException("Could not allocate a codec context");
  if (ff::avcodec_parameters_to_context(codec.get(), stream.codecpar) < 0)
    throw FFMpegException("Could not copy the stream parameters");
  codec->pkt_timebase = stream.time_base;
  codec->framerate = stream.r_frame_rate;
  return codec;
}

// Reads answer a stop request: a network read or one that waits for data
// ends with AVERROR_EXIT once the run is stopped.
int StopRequestedCallback(void* session) {
  return static_cast<const TCustomFFmpegHlpr*>(session)->StopRequested() ? 1 : 0;
}

// The start point of a file in µs: the wanted start time after the file's
// own first timestamp.
int64_t SeekTarget(const AVFormatContext& context, int64_t startTime) {
  return context.start_time != AV_NOPTS_VALUE ? startTime + context.start_time : startTime;
}

} // namespace

bool TCustomFFmpegHlpr::OpenInputFile(const std::string& fileName, AVIOContext* io) {
  // The input options are consumed by this file whether it opens or not.
  TScopeExit resetPerFileOptions([this] {
    ForcedInputFormat = nullptr;
    ForcedOutputFormat = nullptr;
    VideoChannel = 0;
    RateEmu = 0;
    VideoCodecName.clear();
    AudioCodecName.clear();
    SubtitleCodecName.clear();
  });

  if (InputFileCount >= kMaxFiles) {
    ErrorText = platform::FormatText("Too many input files: at most %d can be opened", kMaxFiles);
    return false;
  }

  AVCodecID videoId = AV_CODEC_ID_NONE, audioId = AV_CODEC_ID_NONE, subtitleId = AV_CODEC_ID_NONE;
  if (!FindCodec(VideoCodecName, AVMEDIA_TYPE_VIDEO, false, videoId) ||
      !FindCodec(AudioCodecName, AVMEDIA_TYPE_AUDIO, false, audioId) ||
      !FindCodec(SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false, subtitleId))
    return false;
  if (PgmyuvCompat)
    videoId = AV_CODEC_ID_PGMYUV;

  const TMediaName name = ResolveMediaName(fileName, TNameUse::nuRead);
  // A demuxer that opens its own device (video4linux2 and the like) takes
  // the name, not a byte stream. Declared before the context that reads it.
  std::unique_ptr<TPipeInput> pipe;
  if (!io && (!ForcedInputFormat || !(ForcedInputFormat->flags & AVFMT_NOFILE)))
    pipe = OpenPipeInput(name.LocalPath, name.PipeFd, StopWake);

  medialib::TInputContextPtr context(ff::avformat_alloc_context());
  if (!context) {
    ErrorText = medialib::LibraryErrorText(AVERROR(ENOMEM), fileName);
    return false;
  }
  CopyPendingOptions(OptionNames, FormatDefaults.get(), context.get(), AV_OPT_FLAG_DECODING_PARAM);
  // Most PES streams (MPEG program streams, elementary MPEG video) stamp
  // only some pictures; the demuxer fills the pts of the others from the
  // packets that follow, so that a copy into a container that stores a pts
  // for every packet (Matroska, MP4) can be written.
  context->flags |= AVFMT_FLAG_GENPTS;
  context->video_codec_id = videoId;
  context->audio_codec_id = audioId;
  context->subtitle_codec_id = subtitleId;
  context->interrupt_callback = {&StopRequestedCallback, this};
  if (io) {
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
  } else if (pipe) {
    context->pb = pipe->Stream();
  }

  medialib::TDictionary demuxerOptions = DemuxerOptions(*this);
  // The library frees the context itself when the open fails.
  AVFormatContext* raw = context.release();
  const int opened = ff::avformat_open_input(&raw, name.LibraryUrl.c_str(), ForcedInputFormat,
                                             demuxerOptions.Address());
  context.reset(raw);
  if (opened < 0) {
    ErrorText = medialib::LibraryErrorText(opened, fileName);
    return false;
  }

  if (ProgramId != 0) {
    for (unsigned i = 0; i < context->nb_programs; ++i) {
      if (context->programs[i]->id != ProgramId)
        context->programs[i]->discard = AVDISCARD_ALL;
    }
  }

  int probed = 0;
  {
    std::lock_guard lock(CodecLock);
    probed = ff::avformat_find_stream_info(context.get(), nullptr);
  }
  if (probed < 0 && Verbose >= 0) {
    ErrorText = platform::FormatText("%s: could not find codec parameters", fileName.c_str());
    return false;
  }

  const int64_t timestamp = SeekTarget(*context, StartTime);
  if (StartTime != 0) {
    ff::av_seek_frame(context.get(), -1, timestamp, AVSEEK_FLAG_BACKWARD);
    StartTime = 0;
  }

  std::vector<medialib::TCodecContextPtr> codecs;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream& stream = *context->streams[i];
    ApplyForcedCodecId(*context, stream);
    medialib::TCodecContextPtr codec = StreamCodecContext(stream);
    codec->thread_count = ThreadCount;
    switch (codec->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      CopyPendingOptions(OptionNames, CodecDefaults[AVMEDIA_TYPE_AUDIO].get(), codec.get(),
                         AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_DECODING_PARAM);
      AudioChannels = codec->ch_layout.nb_channels;
      AudioSampleRate = codec->sample_rate;
      if (AudioDisable)
        stream.discard = AVDISCARD_ALL;
      break;
    case AVMEDIA_TYPE_VIDEO:
      CopyPendingOptions(OptionNames, CodecDefaults[AVMEDIA_TYPE_VIDEO].get(), codec.get(),
                         AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_DECODING_PARAM);
      FrameHeight = codec->height;
      FrameWidth = codec->width;
      FrameAspectRatio = codec->height > 0 ? static_cast<float>(av_q2d(codec->sample_aspect_ratio) *
                                                                codec->width / codec->height)
                                           : 0.0f;
      // A picture that declares no pixel shape has square pixels.
      SourceAspectRatio = FrameAspectRatio > 0 ? FrameAspectRatio
                          : codec->height > 0
                              ? static_cast<float>(codec->width) / static_cast<float>(codec->height)
                              : 0.0f;
      // A re-encode turns pictures with a display rotation upright: a
      // quarter turn gives the output the upright shape.
      if (const int turn = DisplayRotation(stream); turn == 90 || turn == 270) {
        std::swap(FrameWidth, FrameHeight);
        if (FrameAspectRatio > 0)
          FrameAspectRatio = 1.0f / FrameAspectRatio;
        if (SourceAspectRatio > 0)
          SourceAspectRatio = 1.0f / SourceAspectRatio;
      }
      if (codec->pix_fmt == AV_PIX_FMT_NONE && IsRealMediaName(fileName))
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
      FramePixFmt = codec->pix_fmt;
      FrameRate = stream.r_frame_rate;
      if (VideoDisable)
        stream.discard = AVDISCARD_ALL;
      else if (VideoDiscard != 0)
        stream.discard =
            static_cast<AVDiscard>(std::clamp<int>(VideoDiscard, AVDISCARD_NONE, AVDISCARD_ALL));
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      if (SubtitleDisable)
        stream.discard = AVDISCARD_ALL;
      break;
    case AVMEDIA_TYPE_DATA:
    case AVMEDIA_TYPE_ATTACHMENT:
    case AVMEDIA_TYPE_UNKNOWN:
      break;
    default:
      throw FFMpegException("invalid codec_type");
    }
    codecs.push_back(std::move(codec));
  }

  if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
    const int64_t durationMs = std::min<int64_t>(context->duration / 1000, INT_MAX);
    if (TotalOutputDuration < durationMs)
      TotalOutputDuration = static_cast<int>(durationMs);
  }

  const int index = InputFileCount;
  InputTsOffsets[index] = CopyTs ? InputTsOffset : InputTsOffset - timestamp;
  if (Verbose >= 0)
    ff::av_dump_format(context.get(), index, fileName.c_str(), 0);
  TInputFile& input = InputFiles[index];
  input.ReadFiles = FilesOfName(name, std::string_view(context->iformat->name) == "image2");
  input.Name = fileName;
  input.Pipe = std::move(pipe);
  input.Context = std::move(context);
  input.Codecs = std::move(codecs);
  input.RateEmu = RateEmu != 0;
  InputFileCount = index + 1;
  return true;
}

void TCustomFFmpegHlpr::SetStartPosition(std::chrono::milliseconds position) {
  const int64_t milliseconds = position.count();
  if (milliseconds <= 0)
    return;
  StartTime = milliseconds * 1000;
  for (int i = 0; i < InputFileCount; ++i) {
    AVFormatContext* context = InputFiles[i].Context.get();
    const int64_t timestamp = SeekTarget(*context, StartTime);
    ff::av_seek_frame(context, -1, timestamp, AVSEEK_FLAG_BACKWARD);
    InputFiles[i].StartSought = true;
    InputTsOffsets[i] = CopyTs ? InputTsOffset : InputTsOffset - timestamp;
  }
  StartTime = 0;
  // An unknown length stays unknown; a known one cannot become negative.
  if (TotalOutputDuration >= 0)
    TotalOutputDuration =
        static_cast<int>(std::max<int64_t>(int64_t{TotalOutputDuration} - milliseconds, 0));
}

} // namespace engine
