#include "tools/clipgen/clip_generator.h"

#include "tools/clipgen/clip_tracks.h"

#include <filesystem>
#include <vector>

namespace clipgen {

namespace {

enum class TAudioStart {
  asAnyTime,   // the audio's timestamps say when it starts
  asWithVideo, // read back, the audio starts with the video whatever was written
};

// What each container name means: the muxer and the encoders used when the
// spec names none. An empty subtitle encoder: the container carries none.
struct TContainer {
  const char* Name;
  const char* Muxer;
  const char* Video;
  const char* Audio;
  const char* Subtitle;
  TAudioStart AudioStart;
};

constexpr TContainer kContainers[] = {
    {"mp4", "mp4", "libx264", "aac", "mov_text", TAudioStart::asAnyTime},
    {"mov", "mov", "libx264", "aac", "mov_text", TAudioStart::asAnyTime},
    {"mkv", "matroska", "libx264", "aac", "subrip", TAudioStart::asAnyTime},
    {"mpeg", "mpeg", "mpeg2video", "mp2", "dvdsub", TAudioStart::asAnyTime},
    // AVI interleaves audio by byte count; the Ogg reader starts Vorbis at 0.
    {"avi", "avi", "mpeg4", "libmp3lame", "", TAudioStart::asWithVideo},
    {"ogg", "ogg", "libtheora", "libvorbis", "", TAudioStart::asWithVideo},
};

const TContainer& FindContainer(const std::string& fileName, const std::string& name) {
  for (const TContainer& container : kContainers)
    if (name == container.Name)
      return container;
  std::string known;
  for (const TContainer& container : kContainers)
    known += (known.empty() ? "" : ", ") + std::string(container.Name);
  FailWriting(fileName, "unknown container '" + name + "' (known: " + known + ")");
}

std::vector<std::unique_ptr<TClipTrack>>
MakeTracks(const TTrackTarget& target, const TContainer& container, const TClipSpec& spec) {
  auto pick = [](const std::string& chosen, const char* standard) {
    return chosen.empty() ? std::string(standard) : chosen;
  };
  std::vector<std::unique_ptr<TClipTrack>> tracks;
  if (spec.Video) {
    const std::string name = pick(spec.VideoCodec, container.Video);
    tracks.push_back(
        MakeVideoTrack(target, FindClipEncoder(target, name, AVMEDIA_TYPE_VIDEO), spec));
  }
  if (spec.Audio) {
    if (spec.AudioStartSeconds > 0 && container.AudioStart == TAudioStart::asWithVideo)
      FailWriting(target.FileName,
                  "container '" + spec.Container + "' cannot start the audio later than the video");
    const std::string name = pick(spec.AudioCodec, container.Audio);
    tracks.push_back(
        MakeAudioTrack(target, FindClipEncoder(target, name, AVMEDIA_TYPE_AUDIO), spec));
  }
  if (spec.Subtitles) {
    const std::string name = pick(spec.SubtitleCodec, container.Subtitle);
    if (name.empty())
      FailWriting(target.FileName,
                  "container '" + spec.Container + "' cannot carry a subtitle stream");
    tracks.push_back(
        MakeSubtitleTrack(target, FindClipEncoder(target, name, AVMEDIA_TYPE_SUBTITLE), spec));
  }
  if (tracks.empty())
    FailWriting(target.FileName, "the clip would have no stream");
  return tracks;
}

// Everything after the file is created; a failure leaves the caller to
// remove the partial file.
void WriteStreams(AVFormatContext& output, std::vector<std::unique_ptr<TClipTrack>>& tracks,
                  const std::string& fileName) {
  if (int code = ff::avformat_write_header(&output, nullptr); code < 0)
    FailWriting(fileName, "could not write the header", code);
  for (;;) {
    TClipTrack* due = nullptr;
    for (auto& track : tracks)
      if (!track->Done() && (!due || track->NextSeconds() < due->NextSeconds()))
        due = track.get();
    if (!due)
      break;
    due->WriteNext();
  }
  for (auto& track : tracks)
    track->Finish();
  if (int code = ff::av_write_trailer(&output); code < 0)
    FailWriting(fileName, "could not write the trailer", code);
}

} // namespace

void WriteClip(const std::string& fileName, const TClipSpec& spec) {
  const TContainer& container = FindContainer(fileName, spec.Container);
  if (!(spec.DurationSeconds > 0))
    FailWriting(fileName, "the duration must be positive");
  AVFormatContext* raw = nullptr;
  if (int code =
          ff::avformat_alloc_output_context2(&raw, nullptr, container.Muxer, fileName.c_str());
      code < 0)
    FailWriting(fileName, "could not set up the " + std::string(container.Muxer) + " muxer", code);
  medialib::TOutputContextPtr output(raw);
  // No time or random identifiers in the file: the same spec, the same bytes.
  output->flags |= AVFMT_FLAG_BITEXACT;
  const TTrackTarget target{*output, fileName};
  // The encoders are opened before the file exists, so a bad spec leaves
  // nothing behind.
  std::vector<std::unique_ptr<TClipTrack>> tracks = MakeTracks(target, container, spec);
  if (int code = ff::avio_open(&output->pb, fileName.c_str(), AVIO_FLAG_WRITE); code < 0)
    FailWriting(fileName, "could not create the file", code);
  try {
    WriteStreams(*output, tracks, fileName);
  } catch (...) {
    tracks.clear();
    output.reset();
    std::error_code ignored;
    std::filesystem::remove(fileName, ignored);
    throw;
  }
}

} // namespace clipgen
