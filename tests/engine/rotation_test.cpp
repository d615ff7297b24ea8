// Clips with a display rotation, as phones record portrait video: a stream
// copy keeps the rotation where the container has a place for it; a
// re-encode turns the pictures upright and writes no rotation, so the
// result plays upright in every format.
#include "tests/engine/transcode_fixture.h"
#include "tests/support/first_picture.h"
#include "tests/support/gstreamer_check.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

using transcodetest::ClipOf;

struct TLuma {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Samples;
  int At(int x, int y) const { return Samples[static_cast<size_t>(y) * Width + x]; }
};

// The luma of the file's first picture as decoded (not turned).
TLuma FirstPicture(const std::string& path) {
  const medialib::TFramePtr frame = testsupport::DecodeFirstPicture(path);
  TLuma luma{frame->width, frame->height, {}};
  for (int y = 0; y < frame->height; ++y)
    luma.Samples.insert(luma.Samples.end(), frame->data[0] + y * frame->linesize[0],
                        frame->data[0] + y * frame->linesize[0] + frame->width);
  return luma;
}

// Where the sample (x, y) of a picture turned clockwise by `degrees` comes
// from in the source picture.
std::pair<int, int> SourceOf(const TLuma& source, int degrees, int x, int y) {
  switch (degrees) {
  case 90:
    return {y, source.Height - 1 - x};
  case 180:
    return {source.Width - 1 - x, source.Height - 1 - y};
  case 270:
    return {source.Width - 1 - y, x};
  default:
    return {x, y};
  }
}

// The mean difference between `turned` and `source` turned by `degrees`.
double MeanDifference(const TLuma& source, const TLuma& turned, int degrees) {
  double sum = 0;
  for (int y = 0; y < turned.Height; ++y)
    for (int x = 0; x < turned.Width; ++x) {
      const auto [sx, sy] = SourceOf(source, degrees, x, y);
      sum += std::abs(turned.At(x, y) - source.At(sx, sy));
    }
  return sum / (static_cast<double>(turned.Width) * turned.Height);
}

struct TRotationCase {
  const char* Name;
  int Degrees;          // the input's display rotation, clockwise
  const char* FileName; // the output
};

void PrintTo(const TRotationCase& c, std::ostream* os) {
  *os << c.Name;
}

class RotationTest : public transcodetest::TTranscodeTest,
                     public ::testing::WithParamInterface<TRotationCase> {
protected:
  std::string RotatedClip(int degrees) {
    clipgen::TClipSpec spec = ClipOf("mp4", 1);
    spec.Width = 160;
    spec.Height = 96;
    spec.Rotation = degrees;
    const std::string path = Clip("rotated.mp4", spec);
    EXPECT_EQ(testsupport::ProbeMedia(path, false).First(AVMEDIA_TYPE_VIDEO)->Rotation,
              (360 - degrees) % 360)
        << "the fixture's rotation (counter-clockwise)";
    return path;
  }
};

class RotationEncodeTest : public RotationTest {};

TEST_P(RotationEncodeTest, PicturesComeOutUprightWithoutRotation) {
  const TRotationCase& c = GetParam();
  const std::string input = RotatedClip(c.Degrees);
  const std::string output = Dir.File(c.FileName);
  OpenInput(input);
  CreateOutput(output);
  ASSERT_EQ(Run(), "");

  const testsupport::TMediaInfo written = testsupport::ProbeMedia(output);
  const testsupport::TStreamInfo* video = written.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_TRUE(video);
  const bool quarter = c.Degrees % 180 != 0;
  EXPECT_EQ(video->Width, quarter ? 96 : 160);
  EXPECT_EQ(video->Height, quarter ? 160 : 96);
  EXPECT_EQ(video->Rotation, 0);
  EXPECT_EQ(video->DecodeErrors, 0);

  // The pictures are the source's turned the right way (the others differ
  // by far more than the encoders' loss).
  const TLuma source = FirstPicture(input);
  const TLuma turned = FirstPicture(output);
  ASSERT_EQ(turned.Width, video->Width);
  const double right = MeanDifference(source, turned, c.Degrees);
  EXPECT_LT(right, 6.0);
  const int wrong = quarter ? (c.Degrees + 180) % 360 : 0;
  EXPECT_GT(MeanDifference(source, turned, wrong), 4 * right);

  const std::string verdict = testsupport::GStreamerVerdict(output, 2, 1.0, 0.15);
  EXPECT_TRUE(verdict.empty()) << verdict;
}

INSTANTIATE_TEST_SUITE_P(Outputs, RotationEncodeTest,
                         ::testing::Values(TRotationCase{"QuarterIntoMp4", 90, "upright.mp4"},
                                           TRotationCase{"QuarterIntoAvi", 90, "upright.avi"},
                                           TRotationCase{"QuarterIntoFlv", 90, "upright.flv"},
                                           TRotationCase{"HalfIntoMp4", 180, "upright.mp4"},
                                           TRotationCase{"ThreeQuartersIntoMkv", 270,
                                                         "upright.mkv"}),
                         [](const auto& info) { return info.param.Name; });

class RotationCopyTest : public RotationTest {};

// MP4 and MOV have a place for the rotation; copied pictures keep it.
TEST_P(RotationCopyTest, CopyKeepsTheRotation) {
  const TRotationCase& c = GetParam();
  const std::string output = Dir.File(c.FileName);
  CopyFile(RotatedClip(c.Degrees), output);
  const testsupport::TMediaInfo written = testsupport::ProbeMedia(output, false);
  const testsupport::TStreamInfo* video = written.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_TRUE(video);
  EXPECT_EQ(video->Width, 160);
  EXPECT_EQ(video->Rotation, (360 - c.Degrees) % 360);
}

// Matroska (in this library) and AVI have no place for it: the copy says so.
TEST_F(RotationTest, CopyIntoAContainerWithoutRotationSaysItIsLost) {
  Session.SetVerbosity(1);
  const std::string output = Dir.File("copy.mkv");
  CopyFile(RotatedClip(90), output);
  EXPECT_EQ(testsupport::ProbeMedia(output, false).First(AVMEDIA_TYPE_VIDEO)->Rotation, 0);
  EXPECT_TRUE(Logged("The display rotation of input stream #0.0 is not kept: the matroska muxer "
                     "has no place for it (a re-encode turns the pictures)"));
}

INSTANTIATE_TEST_SUITE_P(Containers, RotationCopyTest,
                         ::testing::Values(TRotationCase{"QuarterIntoMp4", 90, "copy.mp4"},
                                           TRotationCase{"HalfIntoMov", 180, "copy.mov"},
                                           TRotationCase{"ThreeQuartersIntoMp4", 270, "copy.mp4"}),
                         [](const auto& info) { return info.param.Name; });

} // namespace
