/*
 * Renders a repeatable synthetic landscape for encoder benchmarks. The constructor builds a luma
 * texture and two chroma textures once, each half again as large as the picture, from summed
 * value-noise octaves. Draw then picks a fractional camera position from the frame index,
 * resamples the textures bilinearly into the picture, adds per-frame grain to luma and stamps
 * three bright discs. Nothing changes after construction, so one frame index always yields one
 * picture.
 */
#include "tools/clipgen/natural_scene.h"

#include <algorithm>
#include <cmath>

namespace clipgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFramesPerSecond = 25.0; // the camera's path is timed in pictures of a 25 fps clip

// Mixes coordinates and seed by wrapping multiplications and xor-shifts; equal inputs always give
// equal bits, which keeps the textures and the grain repeatable.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  return h ^ (h >> 15);
}

// Eases t in [0, 1] with zero slope at both ends, hiding creases at lattice lines; 0.25 maps to
// 0.15625.
double SmoothStep(double t) {
  return t * t * (3 - 2 * t);
}

// Value noise of one scale: random heights on a lattice of `cell` pixels,
// smoothly interpolated.
double LatticeNoise(int x, int y, int cell, uint32_t seed) {
  // For cell 256 and x 384, cx is 1 and fx is SmoothStep(0.5) = 0.5; callers pass only
  // non-negative coordinates.
  const int cx = x / cell, cy = y / cell;
  const double fx = SmoothStep(static_cast<double>(x % cell) / cell);
  const double fy = SmoothStep(static_cast<double>(y % cell) / cell);
  const auto at = [&](int i, int j) {
    return static_cast<double>(Hash(static_cast<uint32_t>(cx + i), static_cast<uint32_t>(cy + j),
                                    seed) &
                               0xffff) /
           0xffff;
  };
  const double top = at(0, 0) + (at(1, 0) - at(0, 0)) * fx;
  const double bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * fx;
  return top + (bottom - top) * fy;
}

// Where the camera looks at picture `frameIndex`: a slow sway over the
// landscape, never resting on whole pixels.
double CameraOffset(int64_t frameIndex, double travel, double periodSeconds, double phase) {
  // The sine keeps the result within [0, travel]; frame 0 with phase 0 gives travel / 2.
  const double t = static_cast<double>(frameIndex) / kFramesPerSecond;
  return travel * (0.5 + 0.5 * std::sin(2 * kPi * t / periodSeconds + phase));
}

} // namespace

// Textures are 1.5 times the picture per side so the camera can pan; the chroma textures are half
// that, rounded up, for 4:2:0, with ranges near 128 for muted colours.
TNaturalScene::TNaturalScene(int width, int height)
    : Width(width), Height(height),
      Luma(MakeTexture(width + width / 2, height + height / 2, 256, 1, 16, 235)),
      ChromaU(MakeTexture((width + width / 2 + 1) / 2, (height + height / 2 + 1) / 2, 128, 2, 108,
                          144)),
      ChromaV(MakeTexture((width + width / 2 + 1) / 2, (height + height / 2 + 1) / 2, 128, 3, 112,
                          152)) {}

TNaturalScene::TTexture TNaturalScene::MakeTexture(int width, int height, int coarsestCell,
                                                   uint32_t seed, int low, int high) {
  TTexture texture{width, height, std::vector<uint8_t>(static_cast<std::size_t>(width) * height)};
  std::vector<double> sum(texture.Samples.size(), 0.0);
  // Each finer scale has less of the detail's amplitude, about as the
  // spectrum of photographs falls off with the frequency (with sharper
  // detail than a pure one-over-frequency fall-off, which looks blurred).
  for (int cell = coarsestCell, octave = 0; cell >= 2; cell /= 2, ++octave) {
    // Octaves run from coarsestCell down to 2 (eight for 256), each with its own seed; the
    // amplitude is about 0.68 at 128 and 0.07 at 2.
    const double amplitude = std::pow(static_cast<double>(cell) / coarsestCell, 0.55);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        sum[static_cast<std::size_t>(y) * width + x] +=
            amplitude * LatticeNoise(x, y, cell, seed * 31 + static_cast<uint32_t>(octave));
  }
  const auto [lowest, highest] = std::minmax_element(sum.begin(), sum.end());
  // The floor keeps a flat sum from dividing by zero; every sample then gets low.
  const double span = std::max(*highest - *lowest, 1e-9);
  for (std::size_t i = 0; i < sum.size(); ++i)
    texture.Samples[i] =
        static_cast<uint8_t>(std::lround(low + (high - low) * (sum[i] - *lowest) / span));
  return texture;
}

void TNaturalScene::DrawPlane(const TTexture& texture, uint8_t* data, int stride, int width,
                              int height, double left, double top, int grain, uint32_t grainSeed) {
  const int x0 = static_cast<int>(left), y0 = static_cast<int>(top);
  // The offset's fraction in 1/256 steps; the four weights sum to 65536, so adding 32768 and
  // shifting by 16 rounds. For left 10.25, x0 is 10 and fx is 64.
  const int fx = static_cast<int>((left - x0) * 256), fy = static_cast<int>((top - y0) * 256);
  const int w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy,
            w11 = fx * fy;
  for (int y = 0; y < height; ++y) {
    // Clamping to size - 2 keeps the row below and the sample to the right inside the texture.
    const int ty = std::min(y0 + y, texture.Height - 2);
    const uint8_t* row = texture.Samples.data() + static_cast<std::size_t>(ty) * texture.Width;
    const uint8_t* below = row + texture.Width;
    uint8_t* out = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const int tx = std::min(x0 + x, texture.Width - 2);
      int value = (row[tx] * w00 + row[tx + 1] * w10 + below[tx] * w01 + below[tx + 1] * w11 +
                   32768) >>
                  16;
      // Grain follows picture coordinates, not the texture, so it stays put while the landscape
      // pans; grain 2 adds -2 to 2.
      if (grain > 0)
        value += static_cast<int>(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                       grainSeed) %
                                  static_cast<uint32_t>(2 * grain + 1)) -
                 grain;
      out[x] = static_cast<uint8_t>(std::clamp(value, 0, 255));
    }
  }
}

void TNaturalScene::Draw(AVFrame& picture, int64_t frameIndex) const {
  // The 2 spare pixels leave room for the bilinear neighbour at the largest offset; the different
  // periods for x and y keep the two axes drifting out of step.
  const double travelX = Luma.Width - Width - 2, travelY = Luma.Height - Height - 2;
  const double left = CameraOffset(frameIndex, travelX, 37, 0);
  const double top = CameraOffset(frameIndex, travelY, 23, 1.3);
  const auto grainSeed = static_cast<uint32_t>(frameIndex) + 7;
  DrawPlane(Luma, picture.data[0], picture.linesize[0], Width, Height, left, top, 2, grainSeed);
  const int chromaWidth = (Width + 1) / 2, chromaHeight = (Height + 1) / 2;
  DrawPlane(ChromaU, picture.data[1], picture.linesize[1], chromaWidth, chromaHeight, left / 2,
            top / 2, 0, 0);
  DrawPlane(ChromaV, picture.data[2], picture.linesize[2], chromaWidth, chromaHeight, left / 2,
            top / 2, 0, 0);

  // Bodies crossing the view against the camera's motion: a patch of the
  // landscape, brightened, moving on a straight line and coming back in on
  // the other side.
  const int radius = std::max(2, Height / 8);
  for (int body = 0; body < 3; ++body) {
    const double speed = 3.0 + 2.0 * body; // pixels per picture
    const int span = Width + 2 * radius;
    // cx wraps over [-radius, Width + radius), so each disc leaves fully before re-entering at the
    // left; the bodies move 3, 5 and 7 pixels per picture and start 37% of a span apart.
    const int cx = static_cast<int>(std::fmod(frameIndex * speed + body * 0.37 * span, span)) -
                   radius;
    const int cy = Height * (body + 1) / 4;
    for (int y = std::max(0, cy - radius); y < std::min(Height, cy + radius); ++y)
      for (int x = std::max(0, cx - radius); x < std::min(Width, cx + radius); ++x) {
        const int dx = x - cx, dy = y - cy;
        if (dx * dx + dy * dy > radius * radius)
          continue;
        // Each disc copies a fixed texture patch, offset per body, so its inside does not move
        // with the camera; only luma is touched.
        const uint8_t patch = Luma.Samples[static_cast<std::size_t>(dy + radius + body * 40) *
                                               Luma.Width +
                                           static_cast<std::size_t>(dx + radius + body * 90)];
        picture.data[0][static_cast<std::ptrdiff_t>(y) * picture.linesize[0] + x] =
            static_cast<uint8_t>(std::min(255, patch + 40));
      }
  }
}

} // namespace clipgen
