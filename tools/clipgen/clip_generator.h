// Deterministic synthetic test clips: a moving pattern with a frame counter
// and a per-channel sine tone, written through the media libraries. Tests and
// benchmarks make their fixtures with it; the same spec always gives the same
// bytes.
#pragma once

#include "medialib/av_headers.h"

#include <cstddef>
#include <string>

namespace clipgen {

struct TClipSpec {
  std::string Container = "mp4"; // "mp4" H.264+AAC, "mpeg" MPEG-2+MP2 (MPEG-PS), "avi" MPEG-4+MP3,
                                 // "ogg" Theora+Vorbis, "mkv" H.264+AAC, "mov" H.264+AAC
  std::string VideoCodec;        // encoder name; empty = the container's pair above
  std::string AudioCodec;        // encoder name; empty = the container's pair above
  std::string SubtitleCodec;     // encoder name; empty = the container's own ("mov_text" in
                                 // mp4/mov, "subrip" in mkv, "dvdsub" in mpeg)
  int Width = 320, Height = 240;
  AVRational FrameRate{25, 1};   // e.g. {30000, 1001}
  double DurationSeconds = 2.0;
  int SampleRate = 44100, Channels = 2;
  bool Video = true, Audio = true;
  bool Interlaced = false;       // field-based test pattern, flagged interlaced
  bool Subtitles = false;        // adds a subtitle stream ("Subtitle 1", "Subtitle 2", ... every
                                 // 0.5 s, shown 0.4 s); fails where the container carries none
  double AudioStartSeconds = 0;  // audio starts later (>0) than the video; it still ends at
                                 // DurationSeconds
  int GopSize = 12;
};

// Writes the clip (deterministic: same spec, same bytes); throws
// std::runtime_error with a message naming the file on failure. Needs the
// media libraries loaded.
void WriteClip(const std::string& fileName, const TClipSpec& spec);

// Broken inputs for tests: the first `fraction` of a file; `size` seeded
// random bytes.
void WriteTruncatedCopy(const std::string& source, const std::string& target, double fraction);
void WriteRandomBytes(const std::string& target, std::size_t size, unsigned seed);

} // namespace clipgen
