/*
 * Tests the engine's picture helpers. ViewOf wraps an AVFrame as a view that CropView narrows by
 * moving plane pointers, PadPicture surrounds a copied source with coloured borders,
 * DeinterlacePicture merges the two fields, and PreprocessPicture picks either the decoded frame
 * or a deinterlaced replacement. Frames come from MakePicture with buffers the library allocates,
 * are filled by FillYuv420 and are read back with At, always through each plane's linesize, since
 * rows may be longer than the width. Each refusal is checked through a false return or an
 * unchanged frame pointer.
 */
#include "engine/picture_ops.h"
#include "engine/transcode_state.h"
#include "medialib/ff.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>

namespace {

using engine::TPictureView;

medialib::TFramePtr MakePicture(AVPixelFormat format, int width, int height) {
  // TFramePtr owns the frame, so each test frees its pictures when they go out of scope.
  medialib::TFramePtr frame(ff::av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  // Alignment 0 lets the library choose it, so linesize may exceed the width; EXPECT rather than
  // ASSERT still returns the frame if allocation fails.
  EXPECT_EQ(ff::av_frame_get_buffer(frame.get(), 0), 0);
  return frame;
}

// Sets every sample of plane p at (x, y) to value(p, x, y); chroma planes of
// 4:2:0 are half size.
void FillYuv420(const AVFrame& frame, const std::function<int(int, int, int)>& value) {
  for (int p = 0; p < 3; ++p) {
    // Rounds up for odd sizes: a width of 33 gives 17 chroma columns.
    const int w = p ? (frame.width + 1) / 2 : frame.width;
    const int h = p ? (frame.height + 1) / 2 : frame.height;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        frame.data[p][y * frame.linesize[p] + x] = static_cast<uint8_t>(value(p, x, y));
  }
}

int At(const TPictureView& view, int plane, int x, int y) {
  // Reads one byte, so it only suits planar 8-bit formats.
  return view.Data[plane][y * view.Linesize[plane] + x];
}

class PictureOpsTest : public ::testing::Test {
protected:
  void SetUp() override { testsupport::LoadLibrariesOrFail(); }
};

TEST_F(PictureOpsTest, CropViewOffsetsEveryPlaneByItsSubsampling) {
  auto frame = MakePicture(AV_PIX_FMT_YUV420P, 64, 48);
  FillYuv420(*frame, [](int p, int x, int y) { return p * 100 + x + y; });
  TPictureView view;
  // Top 4, left 8: luma (0,0) holds x 8 plus y 4; chroma moves by half, 4 and 2, giving 106; plane
  // 2 at (1,1) reads (5,3), giving 208.
  ASSERT_TRUE(engine::CropView(engine::ViewOf(*frame), 4, 8, 40, 30, view));
  EXPECT_EQ(view.Width, 40);
  EXPECT_EQ(view.Height, 30);
  EXPECT_EQ(At(view, 0, 0, 0), 0 + 8 + 4);
  EXPECT_EQ(At(view, 1, 0, 0), 100 + 4 + 2);
  EXPECT_EQ(At(view, 2, 1, 1), 200 + 5 + 3);

  auto rgb = MakePicture(AV_PIX_FMT_RGB24, 16, 16);
  ASSERT_TRUE(engine::CropView(engine::ViewOf(*rgb), 1, 3, 8, 8, view));
  // RGB24 has 3 bytes per pixel: top 1 is one linesize down, and left 3 is 9 bytes in.
  EXPECT_EQ(view.Data[0], rgb->data[0] + rgb->linesize[0] + 9);
}

TEST_F(PictureOpsTest, CropViewRefusesWhatPointersCannotCut) {
  struct TCase {
    AVPixelFormat Format;
    int Top, Left, Width, Height;
  } cases[] = {
      {AV_PIX_FMT_YUV420P, 0, 3, 8, 8},   // inside a chroma sample
      {AV_PIX_FMT_YUV420P, 1, 0, 8, 8},   // likewise, vertically
      {AV_PIX_FMT_YUV420P, 8, 8, 16, 16}, // past the picture
      {AV_PIX_FMT_PAL8, 0, 0, 8, 8},      // palette
      {AV_PIX_FMT_MONOBLACK, 0, 8, 8, 8}, // bit-packed
  };
  for (const TCase& c : cases) {
    auto frame = MakePicture(c.Format, 16, 16);
    TPictureView view;
    EXPECT_FALSE(engine::CropView(engine::ViewOf(*frame), c.Top, c.Left, c.Width, c.Height, view))
        << ff::av_get_pix_fmt_name(c.Format) << " " << c.Top << "," << c.Left;
  }
}

TEST_F(PictureOpsTest, PadFillsBordersWithTheColourAndCopiesTheSource) {
  auto source = MakePicture(AV_PIX_FMT_YUV420P, 32, 20);
  FillYuv420(*source, [](int p, int, int) { return p == 0 ? 200 : p == 1 ? 50 : 60; });
  auto target = MakePicture(AV_PIX_FMT_YUV420P, 48, 32);
  const TPictureView sourceView = engine::ViewOf(*source);
  const std::array<int, 3> color{0x151, 0x5a, 0xf0}; // only the low byte counts
  // Pads are top 4, bottom 8, left 6, right 10, so 4+20+8 is 32 rows and 6+32+10 is 48 columns,
  // the target size.
  ASSERT_TRUE(engine::PadPicture(engine::ViewOf(*target), &sourceView, 4, 8, 6, 10, color));
  const TPictureView out = engine::ViewOf(*target);
  for (int p = 0; p < 3; ++p) {
    const int shift = p ? 1 : 0;
    const int inner = p == 0 ? 200 : p == 1 ? 50 : 60;
    for (int y = 0; y < 32 >> shift; ++y)
      for (int x = 0; x < 48 >> shift; ++x) {
        // The bounds are halved for chroma: rows 2 to 11 and columns 3 to 18 hold the source.
        const bool inside = y >= (4 >> shift) && y < ((4 + 20) >> shift) && x >= (6 >> shift) &&
                            x < ((6 + 32) >> shift);
        // Only the low byte counts, so 0x151 draws 0x51 and the other two draw as given.
        ASSERT_EQ(At(out, p, x, y), inside ? inner : (color[p] & 0xff))
            << "plane " << p << " at " << x << "," << y;
      }
  }
}

TEST_F(PictureOpsTest, PadRefusesPackedFormatsAndWrongSourceSizes) {
  auto rgb = MakePicture(AV_PIX_FMT_RGB24, 16, 16);
  // RGB24 is packed, and NV12 keeps both chroma components in one plane, so neither is drawn.
  EXPECT_FALSE(engine::PadPicture(engine::ViewOf(*rgb), nullptr, 2, 2, 2, 2, {16, 128, 128}));
  auto nv12 = MakePicture(AV_PIX_FMT_NV12, 16, 16);
  EXPECT_FALSE(engine::PadPicture(engine::ViewOf(*nv12), nullptr, 2, 2, 2, 2, {16, 128, 128}));
  auto target = MakePicture(AV_PIX_FMT_YUV420P, 16, 16);
  auto source = MakePicture(AV_PIX_FMT_YUV420P, 16, 16);
  const TPictureView sourceView = engine::ViewOf(*source);
  // A 16x16 target with 2-pixel pads on every side needs a 12x12 source, so a 16x16 one is
  // refused.
  EXPECT_FALSE(
      engine::PadPicture(engine::ViewOf(*target), &sourceView, 2, 2, 2, 2, {16, 128, 128}));
}

double MeanAbsoluteDifference(const AVFrame& a, const AVFrame& b) {
  // Compares luma only and assumes both frames have the same size.
  double sum = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      sum += std::abs(a.data[0][y * a.linesize[0] + x] - b.data[0][y * b.linesize[0] + x]);
  return sum / (a.width * a.height);
}

TEST_F(PictureOpsTest, DeinterlaceMergesFieldsAndKeepsSmoothPictures) {
  // Two fields of a moving edge: the bottom field shows it 8 pixels further.
  auto interlaced = MakePicture(AV_PIX_FMT_YUV420P, 64, 48);
  FillYuv420(*interlaced, [](int p, int x, int y) {
    // Even rows put the edge at 24 and odd rows at 32, so columns 24 to 31 are bright on even rows
    // and dark on odd ones.
    const int edge = 24 + (y % 2) * 8;
    return p ? 128 : (x < edge ? 30 : 220);
  });
  auto smooth = MakePicture(AV_PIX_FMT_YUV420P, 64, 48);
  FillYuv420(*smooth, [](int p, int x, int y) { return p ? 100 + x : 20 + 3 * y + x; });
  for (auto* source : {&interlaced, &smooth}) {
    auto target = MakePicture(AV_PIX_FMT_YUV420P, 64, 48);
    ASSERT_TRUE(engine::DeinterlacePicture(engine::ViewOf(**source), engine::ViewOf(*target)));
    const double change = MeanAbsoluteDifference(**source, *target);
    if (source == &interlaced) {
      EXPECT_GT(change, 10.0);
      // Between the two edges the bottom field now agrees with the top one.
      EXPECT_EQ(target->data[0][5 * target->linesize[0] + 28], 220);
      EXPECT_EQ(target->data[0][0 * target->linesize[0] + 28], 220);
    } else {
      // A picture that changes linearly between rows barely changes, since the merge adds nothing
      // there.
      EXPECT_LT(change, 0.5);
    }
  }
  auto rgb = MakePicture(AV_PIX_FMT_RGB24, 16, 16);
  auto rgbTarget = MakePicture(AV_PIX_FMT_RGB24, 16, 16);
  // Packed RGB is refused.
  EXPECT_FALSE(engine::DeinterlacePicture(engine::ViewOf(*rgb), engine::ViewOf(*rgbTarget)));
}

TEST_F(PictureOpsTest, PreprocessReplacesOnlyPicturesItCanDeinterlace) {
  std::mutex codecLock;
  engine::TCustomFFmpegHlpr session(codecLock);
  engine::TTranscodeRun run(session);
  engine::TInputStreamState ist;
  auto picture = MakePicture(AV_PIX_FMT_YUV420P, 32, 32);
  FillYuv420(*picture, [](int p, int, int y) { return p ? 128 : (y % 2 ? 40 : 200); });
  picture->pts = 77;
  medialib::TFramePtr replacement;

  // With deinterlacing off, the decoded frame is returned as it is and no replacement is made.
  EXPECT_EQ(engine::PreprocessPicture(run, ist, picture.get(), replacement), picture.get());

  session.DoDeinterlace = 1;
  AVFrame* result = engine::PreprocessPicture(run, ist, picture.get(), replacement);
  ASSERT_NE(result, picture.get());
  // The result is owned by the caller's replacement pointer, which keeps it alive after the call.
  EXPECT_EQ(result, replacement.get());
  EXPECT_EQ(result->pts, 77);
  // Row 3 held 40; it now takes the 200 of the even rows, and the pts of 77 above is carried over.
  EXPECT_EQ(result->data[0][3 * result->linesize[0]], 200);

  auto rgb = MakePicture(AV_PIX_FMT_RGB24, 32, 32);
  medialib::TFramePtr none;
  EXPECT_EQ(engine::PreprocessPicture(run, ist, rgb.get(), none), rgb.get());
  // A format the deinterlacer refuses falls back to the decoded frame and leaves the replacement
  // empty.
  EXPECT_FALSE(none);
}

} // namespace
