// Phones record portrait video as landscape pictures plus a display
// rotation on the stream. A stream copy keeps that rotation where the
// container has a place for it; a re-encode turns the pictures themselves
// upright (width and height swapped for a quarter turn) and writes no
// rotation, so the result plays upright in every format.
#pragma once

#include "medialib/owners.h"

namespace engine {

// The turn, clockwise in degrees (0, 90, 180 or 270), that shows the
// stream's pictures upright; 0 for a stream without a display rotation or
// with one that is not a quarter turn (a mirror, a slant).
int DisplayRotation(const AVStream& stream);

// Turns pictures by a quarter, half or three-quarter turn into a picture of
// its own, reused from one picture to the next.
class TPictureRotation {
public:
  explicit TPictureRotation(int degreesClockwise) : Degrees(degreesClockwise) {}

  int DegreesClockwise() const { return Degrees; }
  bool SwapsSize() const { return Degrees == 90 || Degrees == 270; }
  // The format of the turned pictures: the picture's own where its planes
  // can be turned as they are, else a planar 4:2:0 one it is converted to
  // first.
  static AVPixelFormat TurnedFormat(AVPixelFormat format);

  // The picture turned upright (with the picture's properties); nullptr when
  // it cannot be made.
  AVFrame* Apply(const AVFrame& picture, int scalerFlags);

private:
  const AVFrame* Planar(const AVFrame& picture, int scalerFlags);

  int Degrees;
  medialib::TScalerPtr ToPlanar;
  medialib::TFramePtr PlanarPicture;
  medialib::TFramePtr Turned;
};

} // namespace engine
