// A picture that costs an encoder what camera footage costs: a textured
// landscape whose detail falls off with its scale as in photographs, seen by
// a camera that pans by fractions of a pixel, with a few textured bodies
// crossing it and a little sensor grain. The flat test pattern compresses to
// almost nothing, so a benchmark on it measures the codecs' overheads, not
// their work.
#pragma once

#include "medialib/av_headers.h"

#include <cstdint>
#include <vector>

namespace clipgen {

class TNaturalScene {
public:
  // Builds the landscape for pictures of this size (a fraction of a second
  // for 720p).
  TNaturalScene(int width, int height);

  // Draws picture `frameIndex` into a writable planar 8-bit 4:2:0 picture of
  // the size given above. The same index always gives the same picture.
  void Draw(AVFrame& picture, int64_t frameIndex) const;

private:
  // A plane of the landscape, larger than the picture by the camera's travel.
  struct TTexture {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Samples;
  };

  static TTexture MakeTexture(int width, int height, int coarsestCell, uint32_t seed, int low,
                              int high);
  static void DrawPlane(const TTexture& texture, uint8_t* data, int stride, int width, int height,
                        double left, double top, int grain, uint32_t grainSeed);

  int Width, Height;
  TTexture Luma, ChromaU, ChromaV;
};

} // namespace clipgen
