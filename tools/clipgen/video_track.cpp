#include "tools/clipgen/clip_tracks.h"
#include "tools/clipgen/natural_scene.h"
#include "tools/clipgen/test_pattern.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace clipgen {

namespace {

// The pattern is drawn as planar 8-bit 4:2:0; full-range JPEG-style encoders
// take the same layout.
AVPixelFormat PickPixelFormat(const TTrackTarget& target, const AVCodec& codec) {
  if (!codec.pix_fmts)
    return AV_PIX_FMT_YUV420P;
  for (const AVPixelFormat* format = codec.pix_fmts; *format != AV_PIX_FMT_NONE; ++format)
    if (*format == AV_PIX_FMT_YUV420P || *format == AV_PIX_FMT_YUVJ420P)
      return *format;
  FailWriting(target.FileName,
              "encoder " + std::string(codec.name) + " does not take planar YUV 4:2:0 pictures");
}

class TVideoTrack : public TEncoderTrack {
public:
  TVideoTrack(const TTrackTarget& target, const AVCodec& codec, const TClipSpec& spec)
      : TEncoderTrack(target, codec),
        Scan(spec.Interlaced ? TScan::scInterlaced : TScan::scProgressive),
        Picture(ff::av_frame_alloc()) {
    if (spec.Width <= 0 || spec.Height <= 0 || spec.FrameRate.num <= 0 || spec.FrameRate.den <= 0)
      FailWriting(target.FileName, "the picture size and frame rate must be positive");
    Codec->width = spec.Width;
    Codec->height = spec.Height;
    Codec->sample_aspect_ratio = spec.DeclaresPixelShape ? AVRational{1, 1} : AVRational{0, 1};
    Codec->pix_fmt = PickPixelFormat(target, codec);
    Codec->framerate = spec.FrameRate;
    Codec->time_base = {spec.FrameRate.den, spec.FrameRate.num};
    Codec->gop_size = spec.GopSize;
    // Encoders that work to a bit rate by default (not to a quality, as
    // libx264 does) get half a bit per pixel, at least 1 Mbit/s: enough for
    // the busy pattern, so that they keep to the rate and muxers that
    // schedule by it (MPEG-PS) do not underflow.
    if (Codec->bit_rate > 0)
      Codec->bit_rate = std::max<int64_t>(1000000, static_cast<int64_t>(spec.Width) * spec.Height *
                                                       spec.FrameRate.num / spec.FrameRate.den / 2);
    PacketDuration = 1; // one frame in the time base above
    if (Scan == TScan::scInterlaced) {
      // Encoders that can code fields use these; the others ignore them.
      Codec->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
      Codec->field_order = AV_FIELD_TT;
    }
    Open();
    if (spec.Rotation != 0) {
      auto* matrix = reinterpret_cast<int32_t*>(
          ff::av_stream_new_side_data(Stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
      if (!matrix)
        FailWriting(target.FileName, "out of memory for the display rotation");
      ff::av_display_rotation_set(matrix, spec.Rotation);
    }
    FrameCount = std::llround(spec.DurationSeconds * spec.FrameRate.num / spec.FrameRate.den);
    if (!Picture)
      FailWriting(target.FileName, "out of memory for a picture");
    Picture->format = Codec->pix_fmt;
    Picture->width = spec.Width;
    Picture->height = spec.Height;
    if (int code = ff::av_frame_get_buffer(Picture.get(), 0); code < 0)
      FailWriting(target.FileName, "could not allocate a picture", code);
    if (spec.Picture == TPicture::pcNaturalScene)
      Scene.emplace(spec.Width, spec.Height);
  }

  bool Done() const override { return Index >= FrameCount; }
  double NextSeconds() const override {
    return static_cast<double>(Index) * Codec->time_base.num / Codec->time_base.den;
  }

  void WriteNext() override {
    // The encoder may still hold the previous picture's buffer.
    if (int code = ff::av_frame_make_writable(Picture.get()); code < 0)
      FailWriting(Target.FileName, "could not allocate a picture", code);
    if (Scene)
      Scene->Draw(*Picture, Index);
    else
      DrawTestPattern(*Picture, Index, Scan);
    Picture->pts = Index;
    Picture->interlaced_frame = Scan == TScan::scInterlaced;
    Picture->top_field_first = Scan == TScan::scInterlaced;
    Send(Picture.get());
    ++Index;
  }

private:
  TScan Scan;
  std::optional<TNaturalScene> Scene; // the scene's landscape, when it shows one
  medialib::TFramePtr Picture;
  int64_t FrameCount = 0, Index = 0;
};

} // namespace

std::unique_ptr<TClipTrack> MakeVideoTrack(const TTrackTarget& target, const AVCodec& codec,
                                           const TClipSpec& spec) {
  return std::make_unique<TVideoTrack>(target, codec, spec);
}

} // namespace clipgen
