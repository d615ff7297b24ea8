#include "engine/picture_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace engine {
namespace {

// A length in whole units of `unit` pixels, rounded down (at least one).
int Units(double size, int unit) {
  return std::max(1, static_cast<int>(size / unit));
}

// Whole `unit`s, at most `maxUnits` of them in all (or at most maxWidth x
// maxHeight), the frame's shape kept as near as whole units allow.
TPictureSize WithinUnits(int width, int height, int unit, bool roundUp, int maxUnits, int maxWidth,
                         int maxHeight) {
  int across = roundUp ? (width + unit - 1) / unit : Units(width, unit);
  int down = roundUp ? (height + unit - 1) / unit : Units(height, unit);
  const auto fits = [&] {
    return int64_t{across} * down <= maxUnits && int64_t{across} * unit <= maxWidth &&
           int64_t{down} * unit <= maxHeight;
  };
  while (!fits()) {
    const double factor =
        std::min({std::sqrt(static_cast<double>(maxUnits) / (static_cast<double>(across) * down)),
                  static_cast<double>(maxWidth) / (across * unit),
                  static_cast<double>(maxHeight) / (down * unit), 0.999});
    across = Units(across * factor * unit, unit);
    down = Units(down * factor * unit, unit);
  }
  return {across * unit, down * unit};
}

constexpr int kNoLimit = 1 << 30;

constexpr std::array<TPictureSize, 5> kH263Sizes{
    {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}}};

// MPEG-1 pixel shapes by code (1 to 14), as pixel height / width; the
// libraries read two codes other than the standard does.
constexpr std::array<double, 14> kMpeg1PelHeights{1.0,    0.6735, 0.7031, 0.7615, 0.8055,
                                                  0.8437, 0.8935, 0.9157, 0.9815, 1.0255,
                                                  1.0695, 1.0950, 1.1575, 1.2015};
constexpr double kMpeg1StandardPelHeight625 = 0.9375; // code 8
constexpr double kMpeg1StandardPelHeight525 = 1.125;  // code 12

double Mpeg1PixelShape(double sampleAspect, bool standardReading) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < kMpeg1PelHeights.size(); ++i)
    if (std::fabs(sampleAspect - 1.0 / kMpeg1PelHeights[i]) <
        std::fabs(sampleAspect - 1.0 / kMpeg1PelHeights[best]))
      best = i;
  double height = kMpeg1PelHeights[best];
  if (standardReading && best == 7)
    height = kMpeg1StandardPelHeight625;
  if (standardReading && best == 11)
    height = kMpeg1StandardPelHeight525;
  return 1.0 / height;
}

// Band sizes around a picture of `inner` in a frame of `size`: multiples of
// `align`, the first band the smaller when they cannot be equal.
void SplitBand(int size, int inner, int align, int& kept, int& before, int& after) {
  const int total =
      static_cast<int>(std::lround(static_cast<double>(size - inner) / align)) * align;
  if (total <= 0) {
    kept = size;
    before = after = 0;
    return;
  }
  before = total / 2 / align * align;
  after = total - before;
  kept = size - total;
}

} // namespace

TPictureSize EncoderFrameSize(AVCodecID encoder, int width, int height, bool roundUp) {
  if (width <= 0 || height <= 0)
    return {width, height};
  switch (encoder) {
  case AV_CODEC_ID_RV10:
    return WithinUnits(width, height, 16, roundUp, 4095, kNoLimit, kNoLimit);
  case AV_CODEC_ID_H263P:
    return WithinUnits(width, height, 4, roundUp, kNoLimit, 2048, 1152);
  case AV_CODEC_ID_H263: {
    const auto holding = std::ranges::find_if(kH263Sizes, [&](const TPictureSize& size) {
      return size.Width >= width && size.Height >= height;
    });
    return holding != kH263Sizes.end() ? *holding : kH263Sizes.back();
  }
  default:
    return {width, height};
  }
}

double ShownFrameShape(AVCodecID encoder, AVRational sampleAspect, int width, int height) {
  if (width <= 0 || height <= 0)
    return 0;
  const double frame = static_cast<double>(width) / height;
  const double pixel = sampleAspect.num > 0 && sampleAspect.den > 0 ? av_q2d(sampleAspect) : 1.0;
  switch (encoder) {
  case AV_CODEC_ID_H263:
    return frame * 12 / 11;
  case AV_CODEC_ID_MPEG1VIDEO:
    return frame * (Mpeg1PixelShape(pixel, false) + Mpeg1PixelShape(pixel, true)) / 2;
  // These write no pixel shape: their pictures are shown with square pixels.
  case AV_CODEC_ID_RV10:
  case AV_CODEC_ID_RV20:
  case AV_CODEC_ID_FLV1:
    return frame;
  default:
    return frame * pixel;
  }
}

double NearestShape(std::span<const float> shapes, double wanted) {
  double nearest = 0;
  for (const float shape : shapes)
    if (nearest == 0 || std::fabs(std::log(shape / wanted)) < std::fabs(std::log(nearest / wanted)))
      nearest = shape;
  return nearest;
}

TFittedPicture FitPicture(int width, int height, double frameShape, double pictureShape,
                          int alignWidth, int alignHeight) {
  TFittedPicture fitted{width, height};
  if (frameShape <= 0 || pictureShape <= 0)
    return fitted;
  if (pictureShape > frameShape) {
    const int inner = static_cast<int>(std::lround(height * frameShape / pictureShape));
    SplitBand(height, inner, alignHeight, fitted.Height, fitted.PadTop, fitted.PadBottom);
  } else {
    const int inner = static_cast<int>(std::lround(width * pictureShape / frameShape));
    SplitBand(width, inner, alignWidth, fitted.Width, fitted.PadLeft, fitted.PadRight);
  }
  return fitted;
}

} // namespace engine
