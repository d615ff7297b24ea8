/*
 * Tests the helpers that turn job numbers into column texts: bytes as megabytes with two decimals,
 * microseconds as whole seconds, and percents. It also checks that the decimal separator is read
 * from the user's locale environment.
 */
#include "app/job_row.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <locale>
#include <stdexcept>
#include <string>

namespace {

// 1572864 bytes is 1.5 × 1048576, so the text is "1.50", right-aligned in eight characters. 5242
// bytes is about 0.005 MB and shows as 0.00. 59999999 µs shows as 59sec., so seconds are
// truncated, not rounded.
TEST(JobRowTexts, NumbersBecomeTheColumnTexts) {
  const struct {
    std::string Text;
    std::string Expected;
  } cases[] = {
      {app::MegabytesText(1572864, '.'), "    1.50 MB"},
      {app::MegabytesText(1572864, ','), "    1,50 MB"},
      {app::MegabytesText(0, '.'), "    0.00 MB"},
      {app::MegabytesText(5242, '.'), "    0.00 MB"},
      {app::MegabytesText(int64_t{123456} * 1048576, '.'), "123456.00 MB"}, // wider than 8
      {app::DurationText(59999999), "59sec."},
      {app::DurationText(125000000), "125sec."},
      {app::DurationText(INT64_MIN), "unknown"}, // the library's "no duration"
      {app::SecondsText(1), "1sec."},
      {app::PercentText(57), "57%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Text, c.Expected);
}

// The separator comes from the user's locale settings, not from the
// process's C locale (which the program never changes).
TEST(JobRowTexts, DecimalSeparatorFollowsTheUsersLocale) {
  // Constructing a named std::locale throws runtime_error when that locale is missing, so the test
  // skips instead of failing.
  try {
    std::locale installed("de_DE.UTF-8");
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
  }
  // LC_ALL is saved and restored afterwards so later tests see the same environment.
  const char* saved = std::getenv("LC_ALL");
  const std::string previous = saved ? saved : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  const char separator = app::UserDecimalSeparator();
  setenv("LC_ALL", "C", 1);
  // Two calls with different LC_ALL values give different results, so UserDecimalSeparator reads
  // the environment on every call.
  const char plain = app::UserDecimalSeparator();
  if (saved)
    setenv("LC_ALL", previous.c_str(), 1);
  else
    unsetenv("LC_ALL");
  EXPECT_EQ(separator, ',');
  EXPECT_EQ(plain, '.');
}

} // namespace
