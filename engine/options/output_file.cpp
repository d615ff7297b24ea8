// Creating an output file: the container, the streams the file carries, its
// metadata, the file itself and the muxer's settings. The transcode writes
// the header later with the codec contexts prepared here.
//
// A failed call leaves nothing behind: the context is released, OutputFiles
// is untouched and no file is created or changed. A created output writes
// into a file of its own until its run puts it in place (TCreatedOutputFile).
#include "engine/options/pending_options.h"
#include "engine/session.h"
#include "medialib/error_text.h"
#include "medialib/ff.h"
#include "platform/text_format.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace engine {

namespace {

// Audio containers whose default video codec is a still picture (MP3 and
// FLAC take PNG cover art) do not get a video stream unless one is asked
// for: turning every frame of a video into a cover picture is not a
// conversion anybody wants.
bool HasDefaultVideo(const AVOutputFormat& format) {
  if (format.video_codec == AV_CODEC_ID_NONE)
    return false;
  return !(format.audio_codec != AV_CODEC_ID_NONE && format.video_codec == AV_CODEC_ID_PNG);
}

// "2024-05-01T12:00:00.000000Z". The seconds are taken as they are: the
// system clock's own finer unit would overflow for dates after 2262.
std::string Iso8601Utc(std::chrono::sys_seconds utc) {
  const auto time = static_cast<std::time_t>(utc.time_since_epoch().count());
  std::tm parts{};
  if (!gmtime_r(&time, &parts))
    return "";
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &parts) == 0)
    return "";
  return text;
}

void SetMetadata(AVDictionary** metadata, const TSessionOptions& options) {
  auto put = [metadata](const char* key, const std::string& value) {
    if (!value.empty())
      ff::av_dict_set(metadata, key, value.c_str(), 0);
  };
  put("title", options.Title);
  put("artist", options.Author);
  put("author", options.Author);
  put("copyright", options.Copyright);
  put("comment", options.Comment);
  put("album", options.Album);
  put("genre", options.Genre);
  if (options.Year > 0)
    put("date", std::to_string(options.Year));
  if (options.Track > 0)
    put("track", std::to_string(options.Track));
  if (options.RecTimestamp != std::chrono::sys_seconds{})
    put("creation_time", Iso8601Utc(options.RecTimestamp));
}

// The input or earlier output that writing `written` would destroy, or
// nullptr: names are compared by the files on disk they mean.
const std::string* ClashingFile(const TCustomFFmpegHlpr& session, const TFileSet& written,
                                bool& isInput) {
  for (int i = 0; i < session.InputFileCount; ++i)
    if (written.Overlaps(session.InputFiles[i].ReadFiles)) {
      isInput = true;
      return &session.InputFiles[i].Name;
    }
  for (int i = 0; i < session.OutputFileCount; ++i)
    if (written.Overlaps(session.OutputFiles[i].WrittenFiles)) {
      isInput = false;
      return &session.OutputFiles[i].Name;
    }
  return nullptr;
}

// Why a file could not be opened for writing, in the user's terms.
std::string OpenFailureCause(const TMediaName& name, int code) {
  const std::string folder = platform::FolderOf(name.LocalPath);
  struct stat info {};
  if (!name.LocalPath.empty() && stat(folder.c_str(), &info) != 0 && code == AVERROR(ENOENT))
    return platform::FormatText("the folder '%s' does not exist", folder.c_str());
  switch (code) {
  case AVERROR(EACCES):
  case AVERROR(EPERM):
  case AVERROR(EROFS):
    return "permission denied";
  case AVERROR(EISDIR):
    return "it is a folder";
  case AVERROR(ENAMETOOLONG):
    return "the name is too long";
  default:
    return medialib::LibraryErrorText(code, "").substr(2); // without the ": " after the name
  }
}

// Opens the byte stream the muxer writes; the library's error code on
// failure. A local file goes through the run's own created file, which
// replaces an existing one only when the run succeeds; other protocols are
// opened as they are named.
int OpenOutputFile(AVFormatContext& context, const TMediaName& name, TCreatedOutputFile& created) {
  if (name.LocalPath.empty())
    return ff::avio_open(&context.pb, name.LibraryUrl.c_str(), AVIO_FLAG_WRITE);
  if (!created.Create(name.LocalPath))
    return AVERROR(errno);
  // Through the file protocol by name: a name with a colon in it must not
  // be read as a protocol.
  const std::string writeName = "file:" + created.WritePath();
  return ff::avio_open(&context.pb, writeName.c_str(), AVIO_FLAG_WRITE);
}

// Muxer delays are whole microseconds in an int; seconds beyond that range
// are cut to it.
int MuxerMicroseconds(float seconds) {
  const double microseconds = static_cast<double>(seconds) * 1000000;
  return microseconds > 0 ? static_cast<int>(std::min(microseconds, double{INT_MAX})) : 0;
}

// Whether the file name must carry a frame-number pattern: for muxers that
// say so, and for image sequences, which would otherwise fail at their
// second picture, unless the user asked for one picture updated in place
// (the image muxer's "update" option).
bool NeedsNumberPattern(const AVOutputFormat& format, const medialib::TDictionary& muxerOptions) {
  if (format.flags & AVFMT_NEEDNUMBER)
    return true;
  const char* update = muxerOptions.Get("update");
  return std::string_view(format.name) == "image2" && !(update && std::atoi(update) != 0);
}

// Whether the muxer has a private "loop" option that takes `value`.
bool MuxerTakesLoop(const AVOutputFormat& format, int value) {
  if (!format.priv_class)
    return false;
  const AVOption* option = ff::av_opt_find(const_cast<AVClass**>(&format.priv_class), "loop",
                                           nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
  return option && value >= option->min && value <= option->max;
}

} // namespace

TCustomFFmpegHlpr::TInputMediaTypes TCustomFFmpegHlpr::CheckInputMediaTypes() {
  TInputMediaTypes present;
  for (int i = 0; i < InputFileCount; ++i) {
    const AVFormatContext& input = *InputFiles[i].Context;
    for (unsigned s = 0; s < input.nb_streams; ++s) {
      switch (input.streams[s]->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        present.HasVideo = true;
        break;
      case AVMEDIA_TYPE_AUDIO:
        present.HasAudio = true;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        present.HasSubtitle = true;
        break;
      case AVMEDIA_TYPE_DATA:
      case AVMEDIA_TYPE_ATTACHMENT:
      case AVMEDIA_TYPE_UNKNOWN:
        break;
      default:
        throw FFMpegException("invalid codec_type of input file");
      }
    }
  }
  return present;
}

bool TCustomFFmpegHlpr::CreateOutputFile(const std::string& fileName) {
  // The pending output options are consumed by this file whether it is
  // created or not, so that "an" and the like never reach the next output.
  TScopeExit consume([this] {
    ForcedOutputFormat = nullptr;
    ForcedInputFormat = nullptr;
    for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE})
      ClearPendingStreamOptions(*this, type);
  });

  if (OutputFileCount >= kMaxFiles) {
    ErrorText = platform::FormatText("Too many output files: at most %d can be created", kMaxFiles);
    return false;
  }
  const AVOutputFormat* format = ForcedOutputFormat
                                     ? ForcedOutputFormat
                                     : ff::av_guess_format(nullptr, fileName.c_str(), nullptr);
  if (!format) {
    ErrorText =
        platform::FormatText("Unable to find a suitable output format for '%s'", fileName.c_str());
    return false;
  }

  TOutputFile output;
  AVFormatContext* raw = nullptr;
  const int allocated = ff::avformat_alloc_output_context2(&raw, format, nullptr, fileName.c_str());
  output.Context.reset(raw);
  if (allocated < 0 || !output.Context) {
    ErrorText = medialib::LibraryErrorText(allocated < 0 ? allocated : AVERROR(ENOMEM), fileName);
    return false;
  }
  AVFormatContext& context = *output.Context;

  bool wantVideo = HasDefaultVideo(*format) || VideoStreamCopy || !VideoCodecName.empty();
  bool wantAudio =
      format->audio_codec != AV_CODEC_ID_NONE || AudioStreamCopy || !AudioCodecName.empty();
  bool wantSubtitle = format->subtitle_codec != AV_CODEC_ID_NONE || SubtitleStreamCopy ||
                      !SubtitleCodecName.empty();
  if (InputFileCount > 0) {
    try {
      const TInputMediaTypes present = CheckInputMediaTypes();
      wantVideo = wantVideo && present.HasVideo;
      wantAudio = wantAudio && present.HasAudio;
      wantSubtitle = wantSubtitle && present.HasSubtitle;
    } catch (const FFMpegException& error) {
      ErrorText = platform::FormatText("check_audio_video_sub_inputs fail: %s", error.what());
      return false;
    }
  }
  wantVideo = wantVideo && !VideoDisable;
  wantAudio = wantAudio && !AudioDisable;
  // The PSP's player takes a file of one picture and one sound stream only.
  if (std::string_view(format->name) == "psp" && !(wantVideo && wantAudio)) {
    ErrorText = std::string("A PSP file needs a picture and sound: ") +
                (!wantVideo && !wantAudio ? "the input has neither"
                 : !wantVideo             ? "the input has no picture"
                                          : "the input has no sound");
    return false;
  }
  wantSubtitle = wantSubtitle && !SubtitleDisable;

  const struct {
    bool Wanted;
    void (TCustomFFmpegHlpr::*Add)(TOutputFile&);
    const char* Failure;
  } streams[] = {
      {wantVideo, &TCustomFFmpegHlpr::NewVideoStream, "new_video_stream fail: %s"},
      {wantAudio, &TCustomFFmpegHlpr::NewAudioStream, "new_audio_stream fail: %s"},
      {wantSubtitle, &TCustomFFmpegHlpr::NewSubtitleStream, "new_subtitle_stream fail: %s"},
  };
  for (const auto& stream : streams) {
    if (!stream.Wanted)
      continue;
    try {
      (this->*stream.Add)(output);
    } catch (const std::exception& error) {
      ErrorText = platform::FormatText(stream.Failure, error.what());
      return false;
    }
  }

  SetMetadata(&context.metadata, *this);

  if (NeedsNumberPattern(*format, PrivateFormatOptions) &&
      !ff::av_filename_number_test(fileName.c_str())) {
    ErrorText = medialib::LibraryErrorText(AVERROR(EDOM), fileName);
    return false;
  }
  const TMediaName name = ResolveMediaName(fileName, TNameUse::nuWrite);
  // A muxer that writes no file of its own writes the members of a numbered
  // sequence, or the one file named (an image updated in place).
  const bool numbered =
      (format->flags & AVFMT_NOFILE) && ff::av_filename_number_test(fileName.c_str());
  output.WrittenFiles = FilesOfName(name, numbered);
  bool isInput = false;
  if (const std::string* clash = ClashingFile(*this, output.WrittenFiles, isInput)) {
    ErrorText = platform::FormatText(isInput ? "Could not open '%s': it is the input file '%s'"
                                             : "Could not open '%s': it is the output file '%s' "
                                               "as well",
                                     fileName.c_str(), clash->c_str());
    return false;
  }
  if (!(format->flags & AVFMT_NOFILE)) {
    output.CreatedFile.SetNameTaken(OutputNameTaken);
    const int opened = OpenOutputFile(context, name, output.CreatedFile);
    for (const std::string& removed : output.CreatedFile.AbandonedFilesRemoved())
      Log(1, platform::FormatText("Removed '%s', left unfinished by a conversion that was cut off",
                                  removed.c_str()));
    if (opened < 0) {
      const std::string cause = OpenFailureCause(name, opened);
      ErrorText = platform::FormatText("Could not open '%s': %s", fileName.c_str(), cause.c_str());
      Log(0, fileName + ": " + cause);
      return false;
    }
  }
  output.Name = fileName;

  context.max_delay = MuxerMicroseconds(MuxMaxDelay);
  output.MuxerOptions = PrivateFormatOptions;
  if (MuxPreload >= 0)
    output.MuxerOptions.Set("preload", std::to_string(MuxerMicroseconds(MuxPreload)).c_str());
  if (MuxerTakesLoop(*format, LoopOutput))
    output.MuxerOptions.Set("loop", std::to_string(LoopOutput).c_str());
  CopyPendingOptions(OptionNames, FormatDefaults.get(), &context, AV_OPT_FLAG_ENCODING_PARAM);

  OutputFiles[OutputFileCount] = std::move(output);
  ++OutputFileCount;
  return true;
}

} // namespace engine
