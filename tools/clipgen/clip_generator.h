// Deterministic synthetic test clips: a moving pattern with a frame counter
// and a per-channel sine tone, written through the media libraries. Tests and
// benchmarks make their fixtures with it; the same spec always gives the same
// bytes.
#pragma once

#include "medialib/av_headers.h"

#include <cstddef>
#include <string>

namespace clipgen {

// What the pictures show: the test pattern (a moving gradient and box with
// the frame number, cheap to encode, easy to check) or a natural scene that
// costs an encoder what camera footage costs (natural_scene.h).
enum class TPicture { pcTestPattern, pcNaturalScene };

struct TClipSpec {
  // "mp4" H.264+AAC, "mov" H.264+AAC, "mkv" H.264+AAC, "mpeg" MPEG-2+MP2
  // (MPEG-PS), "avi" MPEG-4+MP3, "ogg" Theora+Vorbis.
  std::string Container = "mp4";
  // Encoder names; empty = the container's own.
  std::string VideoCodec;
  std::string AudioCodec;
  int Width = 320, Height = 240;
  AVRational FrameRate{25, 1}; // e.g. {30000, 1001}
  double DurationSeconds = 2.0;
  int SampleRate = 44100, Channels = 2;
  bool Video = true, Audio = true;
  // Field-based test pattern (the bottom field half a frame later), flagged
  // interlaced top field first and coded as fields where the encoder can.
  bool Interlaced = false;
  // A subtitle stream: "Subtitle 1", "Subtitle 2", ... every 0.5 s, each
  // shown 0.4 s. Fails where the container carries none.
  bool Subtitles = false;
  // The audio starts this much later than the video and still ends at
  // DurationSeconds. Fails for avi and ogg, whose readers start the audio
  // with the video whatever the file says.
  double AudioStartSeconds = 0;
  int GopSize = 12;
  TPicture Picture = TPicture::pcTestPattern;
  // A display rotation on the video stream, in degrees clockwise (a phone
  // held upright records landscape pictures turned by 90); 0: none.
  int Rotation = 0;
  // False: the stream says nothing of its pixels' shape (square, as most
  // phone, screen and web recordings leave it); true: it declares 1:1.
  bool DeclaresPixelShape = true;
  // Empty = the container's own: "mov_text" in mp4/mov, "subrip" in mkv,
  // "dvdsub" in mpeg (avi and ogg carry none).
  std::string SubtitleCodec;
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
