// Picture geometry of the next output: frame rate, size, aspect, pixel
// format, crop bands, pad bands and the pad colour.
#include "engine/options/option_values.h"
#include "engine/picture_size.h"
#include "engine/session.h"
#include "platform/text_format.h"

#include <limits>

namespace engine {

void TCustomFFmpegHlpr::SetFrameRate(const std::string& text) {
  if (text.empty())
    return;
  AVRational rate{0, 0};
  if (ff::av_parse_video_rate(&rate, text.c_str()) < 0)
    throw FFMpegException("Incorrect frame rate");
  FrameRate = rate;
}

void TCustomFFmpegHlpr::SetFrameSize(const std::string& text) {
  if (text.empty())
    return;
  int width = 0;
  int height = 0;
  if (ff::av_parse_video_size(&width, &height, text.c_str()) < 0)
    throw FFMpegException("Incorrect frame size");
  // The size is kept even when it is refused below.
  FrameWidth = width;
  FrameHeight = height;
  FrameSizeChosen = true;
  if (width % 2 != 0 || height % 2 != 0)
    throw FFMpegException("Frame size must be a multiple of 2");
}

void TCustomFFmpegHlpr::SetAspect(const std::string& text) {
  if (text.empty())
    return;
  double ratio = 0;
  const std::size_t colon = text.find(':');
  if (colon != std::string::npos) {
    constexpr int64_t kMin = std::numeric_limits<int>::min();
    constexpr int64_t kMax = std::numeric_limits<int>::max();
    const int64_t x =
        ParseIntegerText(std::string_view(text).substr(0, colon), kMin, kMax).value_or(0);
    const int64_t y =
        ParseIntegerText(std::string_view(text).substr(colon + 1), kMin, kMax).value_or(0);
    if (y > 0)
      ratio = static_cast<double>(x) / static_cast<double>(y);
  } else {
    ratio = ParseRealText(text).value_or(0);
  }
  if (static_cast<float>(ratio) == 0)
    throw FFMpegException("Incorrect aspect ratio specification.");
  FrameAspectRatio = static_cast<float>(ratio);
  ChosenAspectRatio = FrameAspectRatio;
}

void TCustomFFmpegHlpr::SetPixFmt(const std::string& name) {
  if (name != "list") {
    FramePixFmt = ff::av_get_pix_fmt(name.c_str());
    return;
  }
  if (!HasLogHandler())
    return;
  // The header line (format -1), then every format this library build has.
  char line[128];
  for (int format = -1; format < 0 || ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
       ++format) {
    ff::av_get_pix_fmt_string(line, sizeof line, static_cast<AVPixelFormat>(format));
    Log(1, platform::Trim(line));
  }
}

namespace {

struct TBandRule {
  const char* OddMessage;
  const char* RangeMessage;
};

// A crop band is taken off the frame size at once; the frame size must
// stay above the band ("crop first and scale second").
void SetCropBand(int n, const TBandRule& rule, int& band, int& frameSize) {
  if (n < 0)
    return;
  if (n % 2 != 0)
    throw FFMpegException(rule.OddMessage);
  if (n >= frameSize)
    throw FFMpegException(rule.RangeMessage);
  band = n;
  frameSize -= n;
}

void SetPadBand(int n, const char* oddMessage, int& band) {
  if (n < 0)
    return;
  if (n % 2 != 0)
    throw FFMpegException(oddMessage);
  band = n;
}

} // namespace

void TCustomFFmpegHlpr::SetCropTop(int n) {
  SetCropBand(n, {"Top crop size must be a multiple of 2", kVerticalCropRange}, CropTop,
              FrameHeight);
}

void TCustomFFmpegHlpr::SetCropBottom(int n) {
  SetCropBand(n, {"Bottom crop size must be a multiple of 2", kVerticalCropRange}, CropBottom,
              FrameHeight);
}

void TCustomFFmpegHlpr::SetCropLeft(int n) {
  SetCropBand(n, {"Left crop size must be a multiple of 2", kHorizontalCropRange}, CropLeft,
              FrameWidth);
}

void TCustomFFmpegHlpr::SetCropRight(int n) {
  SetCropBand(n, {"Right crop size must be a multiple of 2", kHorizontalCropRange}, CropRight,
              FrameWidth);
}

void TCustomFFmpegHlpr::SetPadTop(int n) {
  SetPadBand(n, "Top pad size must be a multiple of 2", PadTop);
}

void TCustomFFmpegHlpr::SetPadBottom(int n) {
  SetPadBand(n, "Bottom pad size must be a multiple of 2", PadBottom);
}

void TCustomFFmpegHlpr::SetPadLeft(int n) {
  SetPadBand(n, "Left pad size must be a multiple of 2", PadLeft);
}

void TCustomFFmpegHlpr::SetPadRight(int n) {
  SetPadBand(n, "Right pad size must be a multiple of 2", PadRight);
}

void TCustomFFmpegHlpr::SetPadColor(uint32_t packedBgr) {
  const int r = static_cast<int>(packedBgr & 0xFF);
  const int g = static_cast<int>((packedBgr >> 8) & 0xFF);
  const int b = static_cast<int>((packedBgr >> 16) & 0xFF);
  // BT.601 in fixed point: each coefficient is round(c * 1024 + 0.5); the
  // shifts of negative sums round towards minus infinity.
  PadColor[0] = (307 * r + 602 * g + 117 * b + 512) >> 10;
  PadColor[1] = ((-173 * r - 340 * g + 512 * b + 511) >> 10) + 128;
  PadColor[2] = ((512 * r - 429 * g - 84 * b + 511) >> 10) + 128;
}

} // namespace engine
