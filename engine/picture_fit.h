// Keeping a picture's shape in an output frame: the frame sizes encoders
// can code, the shape a frame is shown with once its pixel shape is written
// the way the encoder writes it, and a picture fitted inside a frame with
// the rest padded (letterbox or pillarbox). Shapes are width / height as a
// viewer sees them.
#pragma once

#include "medialib/av_headers.h"

#include <span>

namespace engine {

struct TPictureSize {
  int Width = 0, Height = 0;
};

// The frame an encoder can code nearest to width x height, keeping its
// shape. RealVideo 1.0 codes whole 16x16 macroblocks, fewer than 4096 of
// them: a frame is rounded up to whole macroblocks (rounded down with
// `roundUp` false) and scaled down to within the count. H.263 codes five
// sizes: the smallest that holds the frame, else the largest. Other
// encoders take the size as it is.
TPictureSize EncoderFrameSize(AVCodecID encoder, int width, int height, bool roundUp);

// The shape a width x height frame is shown with when its pixel shape is
// `sampleAspect` as the encoder writes it. MPEG-1 writes the nearest of a table of pixel shapes,
// and readers disagree on two of its entries (the 4:3 shapes of 625 and 525 lines are 0.9375
// and 1.125 in the standard, 0.9157 and 1.095 in the libraries): the middle of the two readings is
// taken, so a picture fitted to it is within 1.5 % of either.
double ShownFrameShape(AVCodecID encoder, AVRational sampleAspect, int width, int height);

// Of the shapes a format can flag its frames with, the one nearest to
// `wanted` (compared as ratios, so 1:1 is nearer 4:3 than 16:9).
double NearestShape(std::span<const float> shapes, double wanted);

// A picture of shape `pictureShape` scaled to fill a width x height frame
// shown with `frameShape` in one direction and padded evenly in the other;
// the bands are multiples of `alignWidth` and `alignHeight` (the colour
// planes' subsampling), and none when the shapes are within a band's worth.
struct TFittedPicture {
  int Width = 0, Height = 0; // the picture inside the frame
  int PadTop = 0, PadBottom = 0, PadLeft = 0, PadRight = 0;
};
TFittedPicture FitPicture(int width, int height, double frameShape, double pictureShape,
                          int alignWidth, int alignHeight);

} // namespace engine
