// Picture sizes made of a frame size and its crop or pad bands. Each band
// can be as large as an int holds, so sums are taken in 64 bits and a size
// is checked against what the libraries accept before anything is
// allocated for it.
#pragma once

#include <cstdint>

namespace engine {

// Crop bands that leave no picture.
inline constexpr const char* kVerticalCropRange =
    "Vertical crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.";
inline constexpr const char* kHorizontalCropRange =
    "Horizontal crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.";

// size + before + after, without overflow.
inline int64_t PaddedSize(int size, int before, int after) {
  return int64_t{size} + before + after;
}

// Whether the libraries take pictures of width x height (both positive and
// small enough for their buffers).
bool LibrariesTakePictureSize(int64_t width, int64_t height);

} // namespace engine
