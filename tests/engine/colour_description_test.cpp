// Re-encoded pictures keep the source's colour description (primaries,
// transfer, matrix, range) where the output has a place for it, and
// pictures scaled from an HD source into an SD standard are converted to
// the SD matrix that the players of that standard assume.
#include "tests/engine/transcode_fixture.h"
#include "tests/support/first_picture.h"
#include "tests/support/foreign_clips.h"
#include "tests/support/gstreamer_check.h"

#include <array>
#include <stdexcept>

namespace {

// The Y, Cb and Cr values at the centre of the file's first picture.
std::array<int, 3> CentreOfFirstPicture(const std::string& path) {
  const medialib::TFramePtr frame = testsupport::DecodeFirstPicture(path);
  const int x = frame->width / 2, y = frame->height / 2;
  const AVPixFmtDescriptor* desc =
      ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  const int cx = x >> desc->log2_chroma_w, cy = y >> desc->log2_chroma_h;
  return {frame->data[0][y * frame->linesize[0] + x], frame->data[1][cy * frame->linesize[1] + cx],
          frame->data[2][cy * frame->linesize[2] + cx]};
}

// Pure red as BT.709 and as BT.601 (limited range) put it.
constexpr std::array<int, 3> kRedBt709{63, 102, 240};
constexpr std::array<int, 3> kRedBt601{81, 90, 240};

void ExpectColour(const std::array<int, 3>& seen, const std::array<int, 3>& wanted) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(seen[i], wanted[i], 3) << "component " << i;
}

struct TColourCase {
  const char* Name;
  const char* FileName;
  const char* Lines;
  AVColorSpace Matrix;        // as the output's stream says
  AVColorPrimaries Primaries; // AVCOL_PRI_UNSPECIFIED: the output has no place for it
  std::array<int, 3> Red;     // how the red picture comes out
};

void PrintTo(const TColourCase& c, std::ostream* os) {
  *os << c.Name;
}

// A 720p picture of pure red tagged BT.709, written by GStreamer.
const TColourCase kCases[] = {
    {"Mp4KeepsHdMatrix", "scaled.mp4", "s=640x360", AVCOL_SPC_BT709, AVCOL_PRI_BT709, kRedBt709},
    {"MkvKeepsHdMatrix", "same.mkv", "", AVCOL_SPC_BT709, AVCOL_PRI_BT709, kRedBt709},
    {"DvdConvertsToSdMatrix", "disc.mpg", "target=pal-dvd", AVCOL_SPC_BT470BG, AVCOL_PRI_BT709,
     kRedBt601},
    {"SvcdConvertsToSdMatrix", "disc.mpg", "target=ntsc-svcd", AVCOL_SPC_SMPTE170M, AVCOL_PRI_BT709,
     kRedBt601},
    // MPEG-1 and H.263 have no place for a colour description.
    {"VcdConvertsToSdMatrix", "disc.mpg", "target=pal-vcd", AVCOL_SPC_UNSPECIFIED,
     AVCOL_PRI_UNSPECIFIED, kRedBt601},
    {"ThreeGpConvertsToSdMatrix", "phone.3gp", "s=176x144\nar=8000\nac=1", AVCOL_SPC_UNSPECIFIED,
     AVCOL_PRI_UNSPECIFIED, kRedBt601},
};

class ColourDescriptionTest : public transcodetest::TTranscodeTest,
                              public ::testing::WithParamInterface<TColourCase> {};

TEST_P(ColourDescriptionTest, HdRedComesOutAsItsPlayersExpect) {
  const TColourCase& c = GetParam();
  const std::string input = Dir.File("red.mp4");
  const testsupport::TCommandResult made = testsupport::RunCommand(
      "gst-launch-1.0 -q videotestsrc pattern=red num-buffers=5 ! "
      "video/x-raw,format=I420,width=1280,height=720,framerate=25/1,colorimetry=bt709 ! "
      "x264enc speed-preset=ultrafast threads=1 ! mp4mux ! filesink location=" +
      testsupport::ShellQuoted(input));
  ASSERT_EQ(made.ExitCode, 0) << made.Output;
  ASSERT_EQ(testsupport::ProbeMedia(input, false).First(AVMEDIA_TYPE_VIDEO)->ColorSpace,
            AVCOL_SPC_BT709);

  const std::string output = Dir.File(c.FileName);
  OpenInput(input);
  CreateOutput(output, c.Lines);
  ASSERT_EQ(Run(), "");
  const testsupport::TMediaInfo written = testsupport::ProbeMedia(output, false);
  const testsupport::TStreamInfo* video = written.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_TRUE(video);
  EXPECT_EQ(video->ColorSpace, c.Matrix);
  EXPECT_EQ(video->ColorPrimaries, c.Primaries);
  if (c.Primaries != AVCOL_PRI_UNSPECIFIED) {
    EXPECT_EQ(video->ColorTransfer, AVCOL_TRC_BT709);
    EXPECT_EQ(video->ColorRange, AVCOL_RANGE_MPEG);
  }
  ExpectColour(CentreOfFirstPicture(output), c.Red);
}

INSTANTIATE_TEST_SUITE_P(Outputs, ColourDescriptionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.Name; });

// A phone's clip, tagged BT.709 limited range, keeps every part of its
// description through a re-encode into the containers that hold one.
class PhoneColourTest : public transcodetest::TTranscodeTest {};

TEST_F(PhoneColourTest, KeepsItsColourDescription) {
  const std::string input =
      testsupport::MakeForeignClip(Dir, testsupport::TForeignClip::fcPhoneMp4);
  for (const char* name : {"encoded.mp4", "encoded.mov", "encoded.mkv"}) {
    SCOPED_TRACE(name);
    Session.Prepare();
    Session.SetVerbosity(0);
    const std::string output = Dir.File(name);
    OpenInput(input);
    CreateOutput(output);
    ASSERT_EQ(Run(), "");
    const testsupport::TMediaInfo written = testsupport::ProbeMedia(output, false);
    const testsupport::TStreamInfo* video = written.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->ColorPrimaries, AVCOL_PRI_BT709);
    EXPECT_EQ(video->ColorTransfer, AVCOL_TRC_BT709);
    EXPECT_EQ(video->ColorSpace, AVCOL_SPC_BT709);
    EXPECT_EQ(video->ColorRange, AVCOL_RANGE_MPEG);
  }
}

} // namespace
