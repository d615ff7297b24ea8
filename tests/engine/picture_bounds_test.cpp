// Picture geometry at the edges of what an int holds: sizes, pads and crop
// bands are summed without overflow and refused beyond what the libraries
// accept, before any buffer is made for them.
#include "tests/engine/transcode_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using transcodetest::ClipOf;

class PictureBounds : public transcodetest::TTranscodeTest {
protected:
  std::string SmallClip() {
    clipgen::TClipSpec spec = ClipOf("mp4", 0.4);
    spec.Audio = false;
    return Clip("in.mp4", spec);
  }
};

TEST_F(PictureBounds, OutputSizesBeyondTheLibrariesAreRefused) {
  const std::string input = SmallClip(); // 320x240
  const struct {
    const char* Lines;
    const char* Size;
  } cases[] = {
      {"padtop=2147483646\npadbottom=2147483646", "320x4294967532"},
      {"padleft=2147483646\npadright=2", "2147483968x240"},
      {"s=100000x100000", "100000x100000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Lines);
    Session.Prepare();
    OpenInput(input);
    const std::string output = Dir.File("out.avi");
    Session.ApplyOptionLines(c.Lines);
    EXPECT_FALSE(Session.CreateOutputFile(output));
    EXPECT_EQ(Session.ErrorText, std::string("new_video_stream fail: Picture size ") + c.Size +
                                     " (frame size and padding) is larger than the libraries "
                                     "accept");
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

TEST_F(PictureBounds, CropBandsBeyondTheDecodedPictureAreRefused) {
  const std::string input = SmallClip();
  const struct {
    const char* Lines;
    const char* Message;
  } cases[] = {
      // The size given first makes the bands pass when they are set.
      {"s=4000x4000\ncroptop=3000", "Vertical crop dimensions are outside the range of the "
                                    "original image.\nRemember to crop first and scale second."},
      {"s=2147483646x240\ncropleft=2147483000\ncropright=100",
       "Horizontal crop dimensions are outside the range of the original image.\nRemember to crop "
       "first and scale second."},
      // The four bands together pass what an int holds.
      {"s=2147483646x2147483646\ncroptop=2147483000\ncropleft=2147483000",
       "Vertical crop dimensions are outside the range of the original image.\nRemember to crop "
       "first and scale second."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Lines);
    Session.Prepare();
    OpenInput(input);
    CreateOutput(Dir.File("out.avi"), c.Lines);
    EXPECT_EQ(Run(), c.Message);
    EXPECT_FALSE(Session.FinishedOk);
  }
}

TEST_F(PictureBounds, PaddingWithinTheBoundsStillWorks) {
  OpenInput(SmallClip());
  CreateOutput(Dir.File("out.avi"), "padtop=16\npadbottom=16\npadleft=8\npadright=8");
  ASSERT_EQ(Run(), "");
  const testsupport::TMediaInfo out = testsupport::ProbeMedia(Dir.File("out.avi"));
  const testsupport::TStreamInfo* video = out.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->Width, 336);
  EXPECT_EQ(video->Height, 272);
  EXPECT_EQ(video->DecodeErrors, 0);
}

} // namespace
