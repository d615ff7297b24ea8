// The two conversions the engine benchmarks measure: 720p H.264 + AAC into
// AVI (MPEG-4 + MP3, the desktop program's everyday case) and into MP4
// (libx264 + AAC, where the video encoder dominates), at the same rates.
#pragma once

#include "medialib/ff.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace bench {

struct TTarget {
  const char* Name;
  const char* Extension;
  const char* VideoEncoder;
  const char* AudioEncoder;
};

inline constexpr TTarget kTargets[] = {
    {"AVI MPEG-4 + MP3", "avi", "mpeg4", "libmp3lame"},
    {"MP4 H.264 + AAC", "mp4", "libx264", "aac"},
};
inline constexpr int64_t kVideoBitRate = 1500000;
inline constexpr int64_t kAudioBitRate = 128000;

// Throws with the library's text for a failed call.
inline void Check(int result, const char* what) {
  if (result < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff::av_strerror(result, text, sizeof text);
    throw std::runtime_error(std::string(what) + ": " + text);
  }
}

} // namespace bench
