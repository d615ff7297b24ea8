/*
 * Finds the quarter turn a stream's display matrix asks for and turns decoded pictures by it.
 * Apply first passes the picture through Planar, which uses a cached scaler to convert formats
 * whose planes cannot be turned sample by sample into planar 4:2:0. It then turns each plane into
 * a frame owned by the object. The converted and turned frames are reused between calls, so a
 * returned picture holds only until the next Apply.
 */
#include "engine/picture_rotation.h"

#include "medialib/ff.h"

#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Planes of whole 8- or 16-bit samples, chroma halved alike in both
// directions (or not at all): each plane turns on its own.
bool PlanesTurnAsTheyAre(AVPixelFormat format) {
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(format);
  // Equal horizontal and vertical chroma shifts keep the subsampling the same after a quarter
  // turn. Chroma halved only across would come out halved only down, so such formats are converted
  // instead.
  if (!desc || desc->nb_components == 0 ||
      (desc->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL)) ||
      desc->log2_chroma_w != desc->log2_chroma_h)
    return false;
  // With several components, each needs a plane of its own; packed formats are converted.
  if (desc->nb_components > 1 && !(desc->flags & AV_PIX_FMT_FLAG_PLANAR))
    return false;
  const int step = desc->comp[0].step;
  for (int i = 0; i < desc->nb_components; ++i)
    if (desc->comp[i].step != step || desc->comp[i].offset != 0 || desc->comp[i].shift != 0)
      return false;
  // Each sample must be one or two whole bytes, matching the uint8_t and uint16_t turns in Apply.
  return step == 1 || step == 2;
}

int PlaneCount(const AVPixFmtDescriptor& desc) {
  int planes = 0;
  for (int i = 0; i < desc.nb_components; ++i)
    planes = std::max(planes, desc.comp[i].plane + 1);
  return planes;
}

// Turns a plane of width x height samples clockwise by `degrees` into
// `to` (height x width for a quarter turn).
template <class T>
void TurnPlane(const uint8_t* from, int fromPitch, int width, int height, uint8_t* to, int toPitch,
               int degrees) {
  const int outWidth = degrees == 180 ? width : height;
  const int outHeight = degrees == 180 ? height : width;
  for (int y = 0; y < outHeight; ++y) {
    T* row = reinterpret_cast<T*>(to + static_cast<ptrdiff_t>(y) * toPitch);
    for (int x = 0; x < outWidth; ++x) {
      int sx = 0, sy = 0;
      // Output (x, y) reads source column y, row height-1-x, so the output's top row is the
      // source's left column read bottom to top. The last branch reads column width-1-y, row x.
      if (degrees == 90) {
        sx = y;
        sy = height - 1 - x;
      } else if (degrees == 180) {
        sx = width - 1 - x;
        sy = height - 1 - y;
      } else {
        sx = width - 1 - y;
        sy = x;
      }
      std::memcpy(&row[x], from + static_cast<ptrdiff_t>(sy) * fromPitch + sx * sizeof(T),
                  sizeof(T));
    }
  }
}

} // namespace

int DisplayRotation(const AVStream& stream) {
  size_t size = 0;
  const uint8_t* matrix = ff::av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  // The matrix is nine 32-bit values; shorter side data counts as no rotation.
  if (!matrix || size < 9 * sizeof(int32_t))
    return 0;
  const int32_t* m = reinterpret_cast<const int32_t*>(matrix);
  // A mirrored picture (a negative determinant) is not a plain turn.
  if (static_cast<int64_t>(m[0]) * m[4] - static_cast<int64_t>(m[1]) * m[3] < 0)
    return 0;
  // The library gives the turn counter-clockwise.
  const double degrees = -ff::av_display_rotation_get(m);
  if (std::isnan(degrees))
    return 0;
  // An angle within 1 degree of a quarter turn counts as that turn, anything else as none.
  // Example: -90 gives quarter -1, and ((-1 % 4) + 4) % 4 = 3 gives 270. 45 rounds to quarter 1
  // but is 45 degrees off, so it gives 0.
  const long quarter = std::lround(degrees / 90.0);
  if (std::fabs(degrees - 90.0 * static_cast<double>(quarter)) > 1.0)
    return 0;
  return static_cast<int>(((quarter % 4) + 4) % 4) * 90;
}

AVPixelFormat TPictureRotation::TurnedFormat(AVPixelFormat format) {
  return PlanesTurnAsTheyAre(format) ? format : AV_PIX_FMT_YUV420P;
}

const AVFrame* TPictureRotation::Planar(const AVFrame& picture, int scalerFlags) {
  const auto format = static_cast<AVPixelFormat>(picture.format);
  if (TurnedFormat(format) == format)
    return &picture;
  // release hands the old context to sws_getCachedContext, which reuses it when the parameters
  // match; reset takes back whatever comes out, nullptr included.
  ToPlanar.reset(ff::sws_getCachedContext(ToPlanar.release(), picture.width, picture.height, format,
                                          picture.width, picture.height, AV_PIX_FMT_YUV420P,
                                          scalerFlags, nullptr, nullptr, nullptr));
  if (!ToPlanar)
    return nullptr;
  if (!PlanarPicture)
    PlanarPicture.reset(ff::av_frame_alloc());
  AVFrame* planar = PlanarPicture.get();
  if (!planar)
    return nullptr;
  // The 4:2:0 buffer is kept and reallocated only when the size changes or none exists yet.
  if (planar->width != picture.width || planar->height != picture.height || !planar->buf[0]) {
    ff::av_frame_unref(planar);
    planar->format = AV_PIX_FMT_YUV420P;
    planar->width = picture.width;
    planar->height = picture.height;
    if (ff::av_frame_get_buffer(planar, 0) < 0)
      return nullptr;
  }
  ff::sws_scale(ToPlanar.get(), picture.data, picture.linesize, 0, picture.height, planar->data,
                planar->linesize);
  return planar;
}

AVFrame* TPictureRotation::Apply(const AVFrame& picture, int scalerFlags) {
  const AVFrame* source = Planar(picture, scalerFlags);
  if (!source)
    return nullptr;
  const int width = source->width, height = source->height;
  const int outWidth = SwapsSize() ? height : width;
  const int outHeight = SwapsSize() ? width : height;
  if (!Turned)
    Turned.reset(ff::av_frame_alloc());
  AVFrame* out = Turned.get();
  if (!out)
    return nullptr;
  // The encoder may still hold the last turned picture: a new buffer then.
  if (!out->buf[0] || out->width != outWidth || out->height != outHeight ||
      out->format != source->format || !ff::av_frame_is_writable(out)) {
    ff::av_frame_unref(out);
    out->format = source->format;
    out->width = outWidth;
    out->height = outHeight;
    if (ff::av_frame_get_buffer(out, 0) < 0)
      return nullptr;
  }
  const AVPixFmtDescriptor& desc =
      *ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(source->format));
  const bool rgb = desc.flags & AV_PIX_FMT_FLAG_RGB;
  for (int p = 0; p < PlaneCount(desc); ++p) {
    // Planes 1 and 2 of YUV formats are subsampled, and the vertical shift equals the horizontal
    // one here, so a single shift serves both. RGB planes and alpha stay full size.
    const int shift = (p == 1 || p == 2) && !rgb ? desc.log2_chroma_w : 0;
    const int planeWidth = -((-width) >> shift);
    const int planeHeight = -((-height) >> shift);
    if (desc.comp[0].step == 2)
      TurnPlane<uint16_t>(source->data[p], source->linesize[p], planeWidth, planeHeight,
                          out->data[p], out->linesize[p], Degrees);
    else
      TurnPlane<uint8_t>(source->data[p], source->linesize[p], planeWidth, planeHeight,
                         out->data[p], out->linesize[p], Degrees);
  }
  // Timestamps and other properties come from the original picture, not from the converted copy.
  if (ff::av_frame_copy_props(out, &picture) < 0)
    return nullptr;
  // A quarter turn turns the picture's own shape too.
  if (SwapsSize() && picture.sample_aspect_ratio.num > 0)
    out->sample_aspect_ratio = av_inv_q(picture.sample_aspect_ratio);
  return out;
}

} // namespace engine
