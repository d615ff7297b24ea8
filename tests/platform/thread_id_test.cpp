/*
 * Checks that CurrentThreadId returns the kernel's id of the calling thread, stays the same across
 * calls, and is nonzero and different on another thread.
 */
#include "platform/thread_id.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace {

TEST(ThreadId, IsTheSystemsIdOfTheCallingThread) {
  const uint32_t mine = platform::CurrentThreadId();
  EXPECT_EQ(mine, static_cast<uint32_t>(gettid()));
  EXPECT_EQ(platform::CurrentThreadId(), mine);

  uint32_t other = 0;
  std::thread([&] { other = platform::CurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

} // namespace
