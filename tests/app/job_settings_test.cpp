/*
 * Tests JobSettingsOf, which copies the stored settings record into the run's job settings.
 * Out-of-range log-level and priority numbers are clamped to the nearest enum value, and the other
 * fields pass through unchanged.
 */
#include "app/main_window_model.h"

#include <gtest/gtest.h>

namespace {

using converter::TConvertPriority;
using converter::TLogLevel;

// The settings file may hold any number; the run takes the nearest ordinal.
TEST(JobSettingsOf, TakesTheRecordsValuesWithOrdinalsInRange) {
  // Example: log level 9 clamps to llAll and -4 to llQuiet. Priority 7 and 3 both give tpNormal,
  // and 0 and -1 give tpIdle.
  const struct {
    int LogLevel, ThreadPriority;
    TLogLevel ExpectedLevel;
    TConvertPriority ExpectedPriority;
  } cases[] = {
      {2, 3, TLogLevel::llInfo, TConvertPriority::tpNormal},
      {0, 0, TLogLevel::llQuiet, TConvertPriority::tpIdle},
      {9, 7, TLogLevel::llAll, TConvertPriority::tpNormal},
      {-4, -1, TLogLevel::llQuiet, TConvertPriority::tpIdle},
  };
  for (const auto& c : cases) {
    app::TMyRegistryInfo info = app::DefaultSettings();
    info.LogLevel = c.LogLevel;
    info.ThreadPriority = c.ThreadPriority;
    // These fixed values must come out unchanged in every case, whatever is clamped.
    info.ThreadMode = false;
    info.ThreadCount = 5;
    info.VerNumDLL = false;
    const app::TJobSettings job = app::JobSettingsOf(info);
    EXPECT_EQ(job.LogLevel, c.ExpectedLevel) << c.LogLevel;
    EXPECT_EQ(job.ThreadPriority, c.ExpectedPriority) << c.ThreadPriority;
    EXPECT_FALSE(job.ThreadMode);
    EXPECT_EQ(job.ThreadCount, 5);
    EXPECT_FALSE(job.VerNumDLL);
  }
}

} // namespace
