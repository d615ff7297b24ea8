#include "cli/page_choices.h"

#include <gtest/gtest.h>

namespace {

// Choices given by an alias or by the box's name reach the box of the
// chosen format's page, matched without regard to case; a frame size by
// its first part, an iPod profile by its number.
TEST(PageChoices, ReachTheBoxOfTheChosenFormatsPage) {
  const struct {
    const char* Format;
    cli::TPageChoice Choice;
    const char* Box;
    const char* Item;
  } cases[] = {
      {"dvd", {"--norm", "", "norm", "pal"}, "devNorm", "PAL"},
      {"vcd", {"--aspect", "", "aspect", "16:9"}, "vcdAspectRatio", "16:9"},
      {"avi", {"--channels", "", "channels", "STEREO"}, "aviAudioChannel", "Stereo"},
      {"avi", {"--set", "aviVideoEncoder", "", "xvid"}, "aviVideoEncoder", "Xvid"},
      {"mp3", {"--audio-bitrate", "", "audio-bitrate", "160"}, "mp3AudioBitRate", "160"},
      {"ipod", {"--ipod-item", "", "ipod-item", "2"}, "ipodoptionitem", "MP3G4 QVGA/384bps"},
      {"ipod",
       {"--ipod-item", "", "ipod-item", "MPEG4 QVGA/768kbps"},
       "ipodoptionitem",
       "MPEG4 QVGA/768kbps"},
      {"other", {"--norm", "", "norm", "NTSC"}, "devNorm", "NTSC"},
  };
  for (const auto& c : cases) {
    cli::TBatchRequest request;
    request.FormatName = c.Format;
    request.Choices = {c.Choice};
    profiles::TOptionModel model;
    EXPECT_EQ(cli::ApplyChoices(request, model), "") << c.Choice.Item;
    EXPECT_EQ(model.BoxText(c.Box), c.Item);
  }
}

TEST(PageChoices, FormatNamesAndCommonChoicesReachTheModel) {
  cli::TBatchRequest request;
  request.FormatName = "Other";
  request.StartSeconds = 5;
  request.EndSeconds = 20;
  request.Volume = 128;
  request.Overwrite = true;
  profiles::TOptionModel model;
  ASSERT_EQ(cli::ApplyChoices(request, model), "");
  EXPECT_EQ(model.FormatName(), ""); // the OTHEN button's DVD job
  const profiles::TCommonChoices& common = model.CommonChoices();
  EXPECT_TRUE(common.DurationChecked);
  EXPECT_EQ(common.StartTimeText, "5");
  EXPECT_EQ(common.EndTimeText, "20");
  EXPECT_TRUE(common.AudioVolumeChecked);
  EXPECT_EQ(common.AudioVolumeText, "128");
  EXPECT_TRUE(common.Overwrite);
  EXPECT_FALSE(common.CopyTimestamp);

  // Without -f the command line's own format, not the option window's
  // first (RM10, which the window keeps).
  request = {};
  model = {};
  EXPECT_EQ(model.FormatName(), "rm10");
  ASSERT_EQ(cli::ApplyChoices(request, model), "");
  EXPECT_EQ(model.FormatName(), "mp4");
  EXPECT_FALSE(model.CommonChoices().DurationChecked);
  EXPECT_FALSE(model.CommonChoices().AudioVolumeChecked);
}

} // namespace
