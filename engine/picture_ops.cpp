/*
 * Cuts, pads and deinterlaces pictures through plane pointers. A format descriptor decides which
 * formats qualify, and per-component subsampling shifts turn pixel bands and sizes into per-plane
 * sample counts. CropView only moves plane pointers. PadPicture and DeinterlacePicture write into
 * the target's existing planes and need every component to be 8 bits on a plane of its own.
 */
#include "engine/picture_ops.h"

#include "medialib/ff.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// True for formats whose every component is 8 bits, one byte per pixel in
// a plane of its own (YUV 4:2:0, 4:2:2, 4:4:4, 4:1:1, grey and the like).
bool IsPlanar8Bit(const AVPixFmtDescriptor* desc) {
  // Palette, bit-packed, hardware, RGB and alpha formats are refused, leaving plain grey or YUV
  // planes.
  if (!desc ||
      (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                      AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_ALPHA)))
    return false;
  if (desc->nb_components != 1 && desc->nb_components != 3)
    return false;
  for (int c = 0; c < desc->nb_components; ++c) {
    const AVComponentDescriptor& comp = desc->comp[c];
    // Component c must start plane c with one whole byte per sample, so plane index and component
    // index can be used interchangeably below.
    if (comp.plane != c || comp.step != 1 || comp.depth != 8 || comp.shift != 0 || comp.offset != 0)
      return false;
  }
  return true;
}

// Subsampling shifts of a component: chroma components of YUV formats are
// subsampled, everything else is full size.
void ComponentShifts(const AVPixFmtDescriptor* desc, int component, int& shiftW, int& shiftH) {
  // Grey formats have a single component and are never subsampled; only components 1 and 2 of a
  // YUV format take the chroma shifts.
  const bool chroma = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3 &&
                      (component == 1 || component == 2);
  shiftW = chroma ? desc->log2_chroma_w : 0;
  shiftH = chroma ? desc->log2_chroma_h : 0;
}

// Rounds value / 2^shift up, because the arithmetic shift of the negated value rounds toward minus
// infinity. Example: 5 with shift 1 gives -((-5) >> 1) = 3, the chroma width of a 5-pixel 4:2:0
// row.
int CeilShift(int value, int shift) {
  return -((-value) >> shift);
}

void FillRect(uint8_t* data, int linesize, int x, int y, int w, int h, uint8_t value) {
  if (w <= 0 || h <= 0)
    return;
  for (int row = 0; row < h; ++row)
    std::memset(data + static_cast<ptrdiff_t>(y + row) * linesize + x, value, w);
}

// One bottom-field line: (-a + 4b + 2c + 4d - e + 4) / 8, clipped to a byte.
void LowPassLine(uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* c,
                 const uint8_t* d, const uint8_t* e, int width) {
  for (int x = 0; x < width; ++x) {
    // The weights add to 8, so a flat area keeps its value, and +4 rounds the shift by 3 to
    // nearest. The negative taps can leave the byte range: with a and e at 255 and the rest 0, the
    // sum is -506, shifted to -64 and clamped to 0.
    const int sum = -a[x] + 4 * b[x] + 2 * c[x] + 4 * d[x] - e[x] + 4;
    dst[x] = static_cast<uint8_t>(std::clamp(sum >> 3, 0, 255));
  }
}

} // namespace

// The view borrows the frame's planes and is usable only while the frame keeps its buffers.
TPictureView ViewOf(const AVFrame& frame) {
  TPictureView view;
  for (int p = 0; p < 4; ++p) {
    view.Data[p] = frame.data[p];
    view.Linesize[p] = frame.linesize[p];
  }
  view.Width = frame.width;
  view.Height = frame.height;
  view.Format = static_cast<AVPixelFormat>(frame.format);
  return view;
}

bool CropView(const TPictureView& picture, int top, int left, int width, int height,
              TPictureView& view) {
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(picture.Format);
  if (!desc ||
      (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL)))
    return false;
  if (top < 0 || left < 0 || width <= 0 || height <= 0 || top + height > picture.Height ||
      left + width > picture.Width)
    return false;
  // For YUV, left and top must be multiples of the chroma subsampling. In 4:2:0 a left of 3 would
  // land halfway into a chroma sample, which a pointer offset cannot express.
  if (!(desc->flags & AV_PIX_FMT_FLAG_RGB) &&
      ((left & ((1 << desc->log2_chroma_w) - 1)) || (top & ((1 << desc->log2_chroma_h) - 1))))
    return false;
  TPictureView result = picture;
  for (int p = 0; p < 4; ++p) {
    if (!picture.Data[p])
      continue;
    // The component stored on plane p gives the byte step, so packed formats move by whole pixels.
    // A plane that holds no component is refused.
    int component = 0;
    while (component < desc->nb_components && desc->comp[component].plane != p)
      ++component;
    if (component == desc->nb_components)
      return false;
    int shiftW = 0, shiftH = 0;
    ComponentShifts(desc, component, shiftW, shiftH);
    result.Data[p] = picture.Data[p] + static_cast<ptrdiff_t>(top >> shiftH) * picture.Linesize[p] +
                     static_cast<ptrdiff_t>(left >> shiftW) * desc->comp[component].step;
  }
  // Line sizes stay the parent's, so the view's rows still stride over the full picture.
  result.Width = width;
  result.Height = height;
  view = result;
  return true;
}

bool PadPicture(const TPictureView& target, const TPictureView* source, int top, int bottom,
                int left, int right, const std::array<int, 3>& color) {
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(target.Format);
  if (!IsPlanar8Bit(desc) || top < 0 || bottom < 0 || left < 0 || right < 0)
    return false;
  const int innerW = target.Width - left - right;
  const int innerH = target.Height - top - bottom;
  if (innerW <= 0 || innerH <= 0)
    return false;
  if (source &&
      (source->Format != target.Format || source->Width != innerW || source->Height != innerH))
    return false;
  for (int p = 0; p < desc->nb_components; ++p) {
    int shiftW = 0, shiftH = 0;
    ComponentShifts(desc, p, shiftW, shiftH);
    const int planeW = CeilShift(target.Width, shiftW);
    const int planeH = CeilShift(target.Height, shiftH);
    // Bands are shifted down per plane: a left band of 3 in 4:2:0 covers 3 luma columns but only 1
    // chroma column.
    const int padTop = top >> shiftH, padLeft = left >> shiftW;
    const int padRight = right >> shiftW, padBottom = bottom >> shiftH;
    const int midH = planeH - padTop - padBottom;
    const int midW = planeW - padLeft - padRight;
    const auto value = static_cast<uint8_t>(color[p] & 0xff);
    uint8_t* data = target.Data[p];
    const int linesize = target.Linesize[p];
    // The source is copied before the borders are filled. The copy is clipped to the middle region
    // so it never runs into the right or bottom band.
    if (source) {
      const int copyW = std::min(midW, CeilShift(source->Width, shiftW));
      const int copyH = std::min(midH, CeilShift(source->Height, shiftH));
      ff::av_image_copy_plane(data + static_cast<ptrdiff_t>(padTop) * linesize + padLeft, linesize,
                              source->Data[p], source->Linesize[p], copyW, copyH);
    }
    FillRect(data, linesize, 0, 0, planeW, padTop, value);
    FillRect(data, linesize, 0, planeH - padBottom, planeW, padBottom, value);
    // The top and bottom bands span the full width, and the side bands cover only the middle rows,
    // so no sample is written twice.
    FillRect(data, linesize, 0, padTop, padLeft, midH, value);
    FillRect(data, linesize, planeW - padRight, padTop, padRight, midH, value);
  }
  return true;
}

bool DeinterlacePicture(const TPictureView& source, const TPictureView& target) {
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(source.Format);
  if (!IsPlanar8Bit(desc) || target.Format != source.Format || target.Width != source.Width ||
      target.Height != source.Height)
    return false;
  for (int p = 0; p < desc->nb_components; ++p) {
    int shiftW = 0, shiftH = 0;
    ComponentShifts(desc, p, shiftW, shiftH);
    const int planeW = CeilShift(source.Width, shiftW);
    const int planeH = CeilShift(source.Height, shiftH);
    auto line = [&](int y) {
      return source.Data[p] +
             static_cast<ptrdiff_t>(std::clamp(y, 0, planeH - 1)) * source.Linesize[p];
    };
    // Even lines (top field) are copied as they are. Odd lines are rebuilt from the two lines
    // above and below, and line() clamps indexes at the edges so the first and last lines repeat.
    for (int y = 0; y < planeH; ++y) {
      uint8_t* dst = target.Data[p] + static_cast<ptrdiff_t>(y) * target.Linesize[p];
      if (y % 2 == 0)
        std::memcpy(dst, line(y), planeW);
      else
        LowPassLine(dst, line(y - 2), line(y - 1), line(y), line(y + 1), line(y + 2), planeW);
    }
  }
  return true;
}

} // namespace engine
