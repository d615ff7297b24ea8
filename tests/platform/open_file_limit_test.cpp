/*
 * Checks that RaiseOpenFileLimit lifts the soft open-file limit to the hard one and returns it.
 * The soft limit is first lowered to 256 or the hard limit if smaller, then restored.
 */
#include "platform/open_file_limit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

TEST(OpenFileLimit, SoftLimitIsRaisedToTheHardOne) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = saved.rlim_max < 256 ? saved.rlim_max : 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

  const uint64_t soft = platform::RaiseOpenFileLimit();
  rlimit now{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, saved.rlim_max);
  EXPECT_EQ(soft, now.rlim_cur);
  setrlimit(RLIMIT_NOFILE, &saved);
}

} // namespace
