/*
 * Checks the text of each job table column from a row's numbers: megabytes right-aligned in eight
 * characters with a given decimal separator, seconds cut to whole numbers, an unknown duration,
 * percents, run columns left empty until the task has reported, and the decimal separator read
 * from the user's locale environment.
 */
#include "ui/job_row_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <locale>
#include <stdexcept>
#include <string>

namespace {

TEST(JobRowTexts, NumbersBecomeTheColumnTexts) {
  // Each case pairs a produced text with the expected one; for example 1572864 / 1048576 = 1.5,
  // shown as "    1.50 MB", and 59999999 us shows as 59sec., so seconds are cut, not rounded.
  const struct {
    std::string Text;
    std::string Expected;
  } cases[] = {
      {ui::MegabytesText(1572864, '.'), "    1.50 MB"},
      {ui::MegabytesText(1572864, ','), "    1,50 MB"},
      {ui::MegabytesText(0, '.'), "    0.00 MB"},
      {ui::MegabytesText(5242, '.'), "    0.00 MB"},
      {ui::MegabytesText(int64_t{123456} * 1048576, '.'), "123456.00 MB"}, // wider than 8
      {ui::DurationText(59999999), "59sec."},
      {ui::DurationText(125000000), "125sec."},
      {ui::DurationText(INT64_MIN), "unknown"}, // the library's "no duration"
      {ui::SecondsText(1), "1sec."},
      {ui::PercentText(57), "57%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Text, c.Expected);
}

// A row's columns from its numbers: nothing of the run before the first
// report, the fps kept from the last report that had one.
TEST(JobRowTexts, ColumnsFromTheRowAndItsTask) {
  using ui::TJobText;
  app::JobRow row;
  row.InputFileName = "/in/clip.avi";
  row.InputDurationUs = 125000000;
  row.InputSizeBytes = 1572864;
  row.OutputFileName = "/out/clip(new).mp4";
  // This task has not reported, so every run column of the row stays empty.
  app::TTaskStatus waiting;
  app::TTaskStatus running;
  running.Reported = true;
  running.Percent = 57;
  running.FPS = 25;
  running.Progress.FramesPerSecond = 0;
  // 1999 ms shows as 1sec., cut like the duration; 2097152 written bytes is exactly 2 MB.
  running.Progress.ConvertedMs = 1999;
  running.Progress.WrittenBytes = 2097152;
  const struct {
    TJobText Column;
    // A reference is enough here: both statuses outlive the case table.
    const app::TTaskStatus& Task;
    const char* Text;
  } cases[] = {
      {TJobText::jtTotalTime, waiting, "125sec."},
      {TJobText::jtFileSize, waiting, "    1.50 MB"},
      {TJobText::jtOutput, waiting, "clip(new).mp4"},
      {TJobText::jtProgress, waiting, ""},
      {TJobText::jtFPS, waiting, ""},
      {TJobText::jtDurationTime, waiting, ""},
      {TJobText::jtOutputSize, waiting, ""},
      {TJobText::jtProgress, running, "57%"},
      {TJobText::jtFPS, running, "25"},
      {TJobText::jtDurationTime, running, "1sec."},
      {TJobText::jtOutputSize, running, "    2.00 MB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui::JobRowText(c.Column, row, c.Task, '.'), c.Text) << static_cast<int>(c.Column);
}

// The separator comes from the user's locale settings, not from the
// process's C locale (which the program never changes).
TEST(JobRowTexts, DecimalSeparatorFollowsTheUsersLocale) {
  // Building a locale that is not installed throws runtime_error, so the test skips instead of
  // failing.
  try {
    std::locale installed("de_DE.UTF-8");
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
  }
  const char* saved = std::getenv("LC_ALL");
  // The value is copied because a later setenv may invalidate the pointer getenv returned.
  const std::string previous = saved ? saved : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  const char separator = ui::UserDecimalSeparator();
  setenv("LC_ALL", "C", 1);
  const char plain = ui::UserDecimalSeparator();
  // Restored before the checks, so LC_ALL is back to its earlier state, or unset, whatever they
  // find.
  if (saved)
    setenv("LC_ALL", previous.c_str(), 1);
  else
    unsetenv("LC_ALL");
  EXPECT_EQ(separator, ',');
  // The plain C locale gives a period.
  EXPECT_EQ(plain, '.');
}

} // namespace
