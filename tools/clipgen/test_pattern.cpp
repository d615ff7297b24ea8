#include "tools/clipgen/test_pattern.h"

#include <algorithm>
#include <array>
#include <string>

namespace clipgen {

namespace {

// A 5x7 font for the frame counter, one row of five bits per byte (the top
// bit of the five is the left column).
constexpr std::array<std::array<uint8_t, 7>, 10> kDigits{{
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}, // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}, // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, // 9
}};
constexpr int kGlyphWidth = 5, kGlyphHeight = 7, kGlyphGap = 1;
constexpr uint8_t kBlack = 16, kWhite = 235;

void FillRect(const TPlane& plane, int left, int top, int width, int height, uint8_t value) {
  int right = std::min(plane.Width, left + width), bottom = std::min(plane.Height, top + height);
  for (int y = std::max(0, top); y < bottom; ++y)
    for (int x = std::max(0, left); x < right; ++x)
      plane.At(x, y) = value;
}

// The frame number in white on a black band at the top left corner.
void DrawCounter(const TPlane& luma, int64_t frameIndex) {
  const int scale = std::max(1, luma.Height / 60);
  const int margin = scale * 2;
  FillRect(luma, 0, 0, margin * 2 + NumberWidth(frameIndex, scale),
           margin * 2 + NumberHeight(scale), kBlack);
  DrawNumber(luma, margin, margin, scale, frameIndex, kWhite);
}

// Motion is measured in half frames so that the two fields of an interlaced
// picture can sit at different moments.
void DrawLumaLine(const TPlane& luma, int y, int64_t halfFrames) {
  const int boxSize = std::max(4, luma.Height / 4);
  const int travel = std::max(1, luma.Width - boxSize);
  const int64_t step = halfFrames * std::max(1, luma.Width / 80);
  // The box bounces between the left and the right edge.
  const int64_t phase = step % (2 * travel);
  const int boxLeft = static_cast<int>(phase < travel ? phase : 2 * travel - phase);
  const int boxTop = (luma.Height - boxSize) / 2;
  const bool inBoxRows = y >= boxTop && y < boxTop + boxSize;
  for (int x = 0; x < luma.Width; ++x) {
    const int64_t ramp = (x + step) % luma.Width;
    uint8_t value = static_cast<uint8_t>(kBlack + ramp * (kWhite - kBlack) / luma.Width);
    if (inBoxRows && x >= boxLeft && x < boxLeft + boxSize)
      value = kWhite;
    luma.At(x, y) = value;
  }
}

// Colour bands drifting downwards; one chroma line covers two picture lines,
// so the chroma moves per frame only.
void DrawChroma(const TPlane& u, const TPlane& v, int64_t frameIndex) {
  for (int y = 0; y < u.Height; ++y) {
    const int64_t band = ((y + frameIndex) * 8 / std::max(1, u.Height)) % 8;
    for (int x = 0; x < u.Width; ++x) {
      u.At(x, y) = static_cast<uint8_t>(64 + band * 16);
      v.At(x, y) = static_cast<uint8_t>(192 - x * 128 / std::max(1, u.Width));
    }
  }
}

} // namespace

int NumberWidth(int64_t number, int scale) {
  return static_cast<int>(std::to_string(number).size()) * (kGlyphWidth + kGlyphGap) * scale -
         kGlyphGap * scale;
}

int NumberHeight(int scale) {
  return kGlyphHeight * scale;
}

void DrawNumber(const TPlane& plane, int left, int top, int scale, int64_t number, uint8_t ink) {
  const std::string text = std::to_string(number);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9')
      continue; // the sign of a negative number
    const auto& glyph = kDigits[static_cast<std::size_t>(text[i] - '0')];
    const int glyphLeft = left + (kGlyphWidth + kGlyphGap) * scale * static_cast<int>(i);
    for (int row = 0; row < kGlyphHeight; ++row)
      for (int column = 0; column < kGlyphWidth; ++column)
        if (glyph[static_cast<std::size_t>(row)] & (0x10 >> column))
          FillRect(plane, glyphLeft + column * scale, top + row * scale, scale, scale, ink);
  }
}

void DrawTestPattern(AVFrame& picture, int64_t frameIndex, TScan scan) {
  const TPlane luma{picture.data[0], picture.linesize[0], picture.width, picture.height};
  const int chromaWidth = (picture.width + 1) / 2, chromaHeight = (picture.height + 1) / 2;
  const TPlane u{picture.data[1], picture.linesize[1], chromaWidth, chromaHeight};
  const TPlane v{picture.data[2], picture.linesize[2], chromaWidth, chromaHeight};
  for (int y = 0; y < luma.Height; ++y) {
    // The top field (even lines) comes first, the bottom field half a frame later.
    const int field = scan == TScan::scInterlaced ? (y & 1) : 0;
    DrawLumaLine(luma, y, frameIndex * 2 + field);
  }
  DrawChroma(u, v, frameIndex);
  DrawCounter(luma, frameIndex);
}

} // namespace clipgen
