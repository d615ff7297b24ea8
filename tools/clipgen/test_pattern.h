// The picture of a synthetic clip: a moving gradient and box with the frame
// number drawn in large digits, so a viewer (or a test reading the Y plane)
// can tell frames apart and see motion.
#pragma once

#include "medialib/av_headers.h"

#include <cstddef>
#include <cstdint>

namespace clipgen {

// An 8-bit picture plane (borrowed memory).
struct TPlane {
  uint8_t* Data;
  int Stride, Width, Height;
  uint8_t& At(int x, int y) const { return Data[static_cast<std::ptrdiff_t>(y) * Stride + x]; }
};

// `number` in a 5x7 digit font, each dot of the font `scale` pixels square,
// with its top left corner at (left, top); pixels outside the plane are
// skipped. NumberWidth/NumberHeight give the size it covers.
void DrawNumber(const TPlane& plane, int left, int top, int scale, int64_t number, uint8_t ink);
int NumberWidth(int64_t number, int scale);
int NumberHeight(int scale);

enum class TScan { scProgressive, scInterlaced };

// Draws frame `frameIndex` into a writable planar 8-bit 4:2:0 picture. With
// scInterlaced the two fields show the motion half a frame apart (top field
// first), so the picture combs wherever something moves.
void DrawTestPattern(AVFrame& picture, int64_t frameIndex, TScan scan);

} // namespace clipgen
