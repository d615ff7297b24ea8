/*
 * Sets the colour tags of a video encoder from its input. For a YUV picture under 720 lines going
 * into an SD disc or phone container, it also converts the matrix to BT.601 in two scaler stages
 * through planar GBR. DescribeEncodedColours cleans the input tags with KnownOr and records the
 * source matrix, its range and ToSdMatrix on the output stream. It fills only the encoder tags
 * still unspecified, then builds the second stage (GBR to the encoder format) and its intermediate
 * picture. MakePictureScaler builds the first stage from those recorded fields, so it depends on
 * DescribeEncodedColours having run for the stream.
 */
#include "engine/picture_colours.h"

#include "medialib/ff.h"

#include <cstring>
#include <string_view>

namespace engine {

namespace {

// The containers of the SD disc and phone standards.
bool IsSdStandard(const AVFormatContext& output) {
  // The muxer name must match one of these exactly.
  for (std::string_view name : {"vcd", "svcd", "dvd", "3gp", "3g2"})
    if (name == output.oformat->name)
      return true;
  return false;
}

bool IsRgb(AVPixelFormat format) {
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(format);
  // An unknown format has no descriptor and counts as not RGB.
  return desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
}

// The YUV formats whose name says full range (the "J" formats).
bool IsFullRangeFormat(AVPixelFormat format) {
  // Only the five J formats count here. A full-range tag on another format is taken into account
  // by the caller instead.
  switch (format) {
  case AV_PIX_FMT_YUVJ420P:
  case AV_PIX_FMT_YUVJ422P:
  case AV_PIX_FMT_YUVJ444P:
  case AV_PIX_FMT_YUVJ440P:
  case AV_PIX_FMT_YUVJ411P:
    return true;
  default:
    return false;
  }
}

// The matrix of YUV pictures: as tagged, or what players assume for an
// untagged picture of that height.
AVColorSpace MatrixOf(AVColorSpace tagged, int height) {
  if (tagged != AVCOL_SPC_UNSPECIFIED && tagged != AVCOL_SPC_RESERVED)
    return tagged;
  // Example: an untagged 1080-line picture gets BT.709; a 576-line one gets SMPTE 170M.
  return height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

bool IsSdMatrix(AVColorSpace matrix) {
  return matrix == AVCOL_SPC_BT470BG || matrix == AVCOL_SPC_SMPTE170M;
}

// Any matrix not listed, including BT.470BG, SMPTE 170M and unspecified, uses the ITU-601 table.
int ScalerCoefficients(AVColorSpace matrix) {
  switch (matrix) {
  case AVCOL_SPC_BT709:
    return SWS_CS_ITU709;
  case AVCOL_SPC_FCC:
    return SWS_CS_FCC;
  case AVCOL_SPC_SMPTE240M:
    return SWS_CS_SMPTE240M;
  case AVCOL_SPC_BT2020_NCL:
  case AVCOL_SPC_BT2020_CL:
    return SWS_CS_BT2020;
  default:
    return SWS_CS_ITU601;
  }
}

// The format between the two scaler stages. Being RGB, it carries no YUV matrix, so each stage
// applies its own.
constexpr AVPixelFormat kMatrixStep = AV_PIX_FMT_GBRP;

// The second stage, from GBR to the encoder format with BT.601 coefficients. Its source side is
// full range; its destination is full range only for a J format. Brightness 0 and contrast and
// saturation 1<<16 leave the picture unchanged.
medialib::TScalerPtr MakeMatrixScaler(const AVCodecContext& enc, int width, int height, int flags) {
  medialib::TScalerPtr scaler(ff::sws_getContext(width, height, kMatrixStep, width, height,
                                                 enc.pix_fmt, flags, nullptr, nullptr, nullptr));
  if (!scaler)
    return nullptr;
  const int* sd = ff::sws_getCoefficients(SWS_CS_ITU601);
  ff::sws_setColorspaceDetails(scaler.get(), sd, 1, sd, IsFullRangeFormat(enc.pix_fmt) ? 1 : 0, 0,
                               1 << 16, 1 << 16);
  return scaler;
}

// The demuxer copies a file's colour fields unchecked: a value beyond the
// library's list (a damaged or hostile header) must not even be loaded as
// the enum type, and stands for "unspecified".
template <class E> E KnownOr(const E& field, int count, E unspecified) {
  static_assert(sizeof(E) == sizeof(int));
  int raw = 0;
  std::memcpy(&raw, &field, sizeof raw);
  return raw >= 0 && raw < count ? static_cast<E>(raw) : unspecified;
}

} // namespace

void DescribeEncodedColours(TTranscodeRun& run, TOutputStreamState& ost,
                            const TInputStreamState& ist, AVPixelFormat inFormat, int inHeight) {
  AVCodecContext& enc = *ost.Encoder;
  const AVCodecParameters& par = *ist.Stream->codecpar;
  struct {
    AVColorSpace color_space;
    AVColorRange color_range;
    AVColorPrimaries color_primaries;
    AVColorTransferCharacteristic color_trc;
  } const in = {KnownOr(par.color_space, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED),
                KnownOr(par.color_range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED),
                KnownOr(par.color_primaries, AVCOL_PRI_NB, AVCOL_PRI_UNSPECIFIED),
                KnownOr(par.color_trc, AVCOL_TRC_NB, AVCOL_TRC_UNSPECIFIED)};
  const AVFormatContext& output = *run.Session.OutputFiles[ost.FileIndex].Context;
  const bool rgbSource = IsRgb(inFormat);
  const bool rgbOutput = IsRgb(enc.pix_fmt);
  ost.SourceMatrix = MatrixOf(in.color_space, inHeight);
  // The source is full range when its format is a J format or its tag says JPEG range.
  ost.SourceFullRange = IsFullRangeFormat(inFormat) || in.color_range == AVCOL_RANGE_JPEG;
  // Example: an untagged 1080-line input written to "dvd" at 576 lines has a BT.709 matrix, so
  // ToSdMatrix is set.
  ost.ToSdMatrix = !rgbSource && !rgbOutput && IsSdStandard(output) && enc.height < 720 &&
                   !IsSdMatrix(ost.SourceMatrix);

  if (enc.color_primaries == AVCOL_PRI_UNSPECIFIED)
    enc.color_primaries = in.color_primaries;
  if (enc.color_trc == AVCOL_TRC_UNSPECIFIED)
    enc.color_trc = in.color_trc;
  if (enc.colorspace == AVCOL_SPC_UNSPECIFIED && !rgbOutput) {
    // A height of 576 or 288 is tagged BT.470BG and any other height SMPTE 170M; the conversion
    // uses the ITU-601 table for both.
    if (ost.ToSdMatrix)
      enc.colorspace =
          enc.height == 576 || enc.height == 288 ? AVCOL_SPC_BT470BG : AVCOL_SPC_SMPTE170M;
    else if (rgbSource)
      enc.colorspace = AVCOL_SPC_SMPTE170M; // the scaler's own matrix from RGB
    else
      enc.colorspace = in.color_space;
  }
  if (enc.color_range == AVCOL_RANGE_UNSPECIFIED) {
    // The scaler turns full-range "J" pictures and RGB into limited range
    // for the other YUV formats; otherwise the values pass as they are.
    if (IsFullRangeFormat(enc.pix_fmt) || rgbOutput)
      enc.color_range = AVCOL_RANGE_JPEG;
    else if (IsFullRangeFormat(inFormat) || rgbSource || ost.ToSdMatrix)
      enc.color_range = AVCOL_RANGE_MPEG;
    else
      enc.color_range = in.color_range;
  }
  // The rest builds the second scaler stage and its picture, needed only for the matrix
  // conversion.
  if (!ost.ToSdMatrix)
    return;
  // The second stage works on the picture without its padding, so that it matches the scaled area.
  const int width = enc.width - run.Session.PadLeft - run.Session.PadRight;
  const int height = enc.height - run.Session.PadTop - run.Session.PadBottom;
  ost.MatrixScaler = MakeMatrixScaler(enc, width, height, run.Session.SwsFlags);
  ost.MatrixPicture.reset(ff::av_frame_alloc());
  if (!ost.MatrixScaler || !ost.MatrixPicture)
    throw FFMpegException("Cannot get resampling context");
  ost.MatrixPicture->format = kMatrixStep;
  ost.MatrixPicture->width = width;
  ost.MatrixPicture->height = height;
  // Alignment 0 lets the library choose the buffer alignment.
  if (ff::av_frame_get_buffer(ost.MatrixPicture.get(), 0) < 0)
    throw FFMpegException("Cannot allocate temp picture, check pix fmt");
  ost.VideoResample = true;
}

// Without ToSdMatrix, the scaler converts straight to the encoder format with the library's
// default colour details. With it, the scaler outputs full-range GBR using the source's own matrix
// and range, so the second stage can re-encode it with BT.601.
medialib::TScalerPtr MakePictureScaler(const TCustomFFmpegHlpr& session,
                                       const TOutputStreamState& ost, int width, int height,
                                       AVPixelFormat format) {
  const AVCodecContext& enc = *ost.Encoder;
  const int outWidth = enc.width - ost.PadLeft - ost.PadRight;
  const int outHeight = enc.height - ost.PadTop - ost.PadBottom;
  medialib::TScalerPtr scaler(ff::sws_getContext(width, height, format, outWidth, outHeight,
                                                 ost.ToSdMatrix ? kMatrixStep : enc.pix_fmt,
                                                 session.SwsFlags, nullptr, nullptr, nullptr));
  // The colour details are set only when the context was created; on failure the null pointer is
  // returned unchanged.
  if (scaler && ost.ToSdMatrix) {
    const int* source = ff::sws_getCoefficients(ScalerCoefficients(ost.SourceMatrix));
    ff::sws_setColorspaceDetails(scaler.get(), source, ost.SourceFullRange ? 1 : 0,
                                 ff::sws_getCoefficients(SWS_CS_ITU601), 1, 0, 1 << 16, 1 << 16);
  }
  return scaler;
}

} // namespace engine
