// Picture operations of the video path that the libraries no longer offer:
// crop views, padding with a flat colour and a per-picture deinterlacer.
// They work on views (plane pointers and line sizes into someone else's
// buffer) and never allocate.
#pragma once

#include "medialib/av_headers.h"

#include <array>

namespace engine {

// Borrowed planes of a picture of `Width` x `Height` pixels in `Format`.
struct TPictureView {
  std::array<uint8_t*, 4> Data{};
  std::array<int, 4> Linesize{};
  int Width = 0;
  int Height = 0;
  AVPixelFormat Format = AV_PIX_FMT_NONE;
};

TPictureView ViewOf(const AVFrame& frame);

// The part of `picture` that starts `top` rows down and `left` columns in,
// `width` x `height` pixels. False for formats whose planes cannot be cut by
// pointer offsets (palettes, bit-packed, hardware) and for offsets that fall
// inside a subsampled chroma sample.
bool CropView(const TPictureView& picture, int top, int left, int width, int height,
              TPictureView& view);

// Fills the borders of `target` (top/bottom rows, left/right columns) with
// the colour (Y, U, V; low 8 bits used), after copying `source` into the
// inner area when one is given (it must be the inner area's size). Planar
// 8-bit YUV and grey formats only; false for others.
bool PadPicture(const TPictureView& target, const TPictureView* source, int top, int bottom,
                int left, int right, const std::array<int, 3>& color);

// Deinterlaces `source` into `target` (same size and format): the lines of
// the top field are kept, each line of the bottom field becomes the vertical
// low-pass (-1, 4, 2, 4, -1) / 8 of the five lines around it. Planar 8-bit
// YUV and grey formats only; false for others (the caller keeps the picture).
bool DeinterlacePicture(const TPictureView& source, const TPictureView& target);

} // namespace engine
