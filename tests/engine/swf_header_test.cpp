// A sound-only SWF file tells its true length in its header, as players and
// tools read it (the frame count over the frame rate), and its true size.
#include "tests/engine/transcode_fixture.h"

#include <cstdint>
#include <filesystem>

namespace {

uint32_t ReadLe(const std::string& b, std::size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = value << 8 | static_cast<uint8_t>(b[at + i]);
  return value;
}

class SwfHeader : public transcodetest::TTranscodeTest {};

TEST_F(SwfHeader, SoundOnlyFileTellsItsTrueSizeAndLength) {
  clipgen::TClipSpec spec = transcodetest::ClipOf("mp4", 2);
  spec.Video = false;
  const std::string output = Dir.File("sound.swf");
  OpenInput(Clip("sound.mp4", spec));
  CreateOutput(output);
  ASSERT_EQ(Run(), "");
  const std::string file = testsupport::ReadWholeFile(output);
  ASSERT_GT(file.size(), 20u);
  ASSERT_EQ(file.substr(0, 3), "FWS");
  EXPECT_EQ(ReadLe(file, 4, 4), file.size());
  const std::size_t rateAt = 8 + (5 + 4 * (static_cast<uint8_t>(file[8]) >> 3) + 7) / 8;
  const double framesPerSecond = ReadLe(file, rateAt, 2) / 256.0;
  ASSERT_GT(framesPerSecond, 0);
  EXPECT_NEAR(ReadLe(file, rateAt + 2, 2) / framesPerSecond, 2.0, 0.1);
  const testsupport::TMediaInfo info = testsupport::ProbeMedia(output);
  ASSERT_EQ(info.CountOf(AVMEDIA_TYPE_AUDIO), 1);
  EXPECT_EQ(info.First(AVMEDIA_TYPE_AUDIO)->DecodeErrors, 0);
  EXPECT_NEAR(info.First(AVMEDIA_TYPE_AUDIO)->DurationSeconds, 2.0, 0.1);
}

} // namespace
