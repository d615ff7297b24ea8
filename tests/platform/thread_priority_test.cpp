#include "platform/thread_priority.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

using platform::TConvertPriority;

struct TSchedule {
  int Policy = -1;
  int Nice = 0;
};

TSchedule CurrentSchedule() {
  TSchedule schedule;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &schedule.Policy, &param);
  schedule.Nice = getpriority(PRIO_PROCESS, 0); // the calling thread on Linux
  return schedule;
}

// Applies the priorities in order on a fresh thread (which starts at the
// test program's own normal priority); gives each result and the schedule
// after it.
std::vector<std::pair<bool, TSchedule>> ApplyOnFreshThread(std::vector<TConvertPriority> steps) {
  std::vector<std::pair<bool, TSchedule>> results;
  std::thread([&] {
    for (TConvertPriority priority : steps) {
      const bool applied = platform::ApplyThreadPriority(priority);
      results.emplace_back(applied, CurrentSchedule());
    }
  }).join();
  return results;
}

// The priorities are steps below the nice value the tests were started with
// (0, or more under `nice`), never above 19.
int NiceBelowTheTests(int steps) {
  return std::min(getpriority(PRIO_PROCESS, 0) + steps, 19);
}

TEST(ThreadPriority, MapsEachPriorityOntoTheLinuxScheduler) {
  struct Case {
    TConvertPriority Priority;
    int Policy;
    int Nice; // not checked under the idle policy, which ignores it
  } cases[] = {
      {TConvertPriority::tpIdle, SCHED_IDLE, 0},
      {TConvertPriority::tpLowest, SCHED_OTHER, NiceBelowTheTests(15)},
      {TConvertPriority::tpLower, SCHED_OTHER, NiceBelowTheTests(5)},
      {TConvertPriority::tpNormal, SCHED_OTHER, NiceBelowTheTests(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Priority));
    const auto [applied, schedule] = ApplyOnFreshThread({c.Priority}).front();
    EXPECT_TRUE(applied);
    EXPECT_EQ(schedule.Policy, c.Policy);
    if (c.Policy != SCHED_IDLE) {
      EXPECT_EQ(schedule.Nice, c.Nice);
    }
  }
  // The calling thread is untouched.
  EXPECT_EQ(CurrentSchedule().Policy, SCHED_OTHER);
}

TEST(ThreadPriority, GoingBackUpSaysWhetherTheSystemAllowedIt) {
  // Only a privileged process may raise a thread's priority again: either
  // way the result must match what the thread got.
  for (TConvertPriority lowered : {TConvertPriority::tpIdle, TConvertPriority::tpLowest}) {
    SCOPED_TRACE(static_cast<int>(lowered));
    const auto results = ApplyOnFreshThread({lowered, TConvertPriority::tpNormal});
    ASSERT_TRUE(results[0].first);
    const auto [raised, schedule] = results[1];
    const bool atNormal = schedule.Policy == SCHED_OTHER && schedule.Nice == NiceBelowTheTests(0);
    EXPECT_EQ(raised, atNormal);
  }
}

TEST(ThreadPriority, LoweringTheCallingThreadGoesDownFromWhereItIsAndStaysAt19) {
  struct Case {
    TConvertPriority From;
    int Policy, Nice; // the nice value is not checked under the idle policy
  } cases[] = {
      {TConvertPriority::tpNormal, SCHED_OTHER, NiceBelowTheTests(10)},
      {TConvertPriority::tpLower, SCHED_OTHER, NiceBelowTheTests(15)},
      {TConvertPriority::tpLowest, SCHED_OTHER, 19},
      {TConvertPriority::tpIdle, SCHED_IDLE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.From));
    bool lowered = false;
    TSchedule schedule;
    std::thread([&] {
      ASSERT_TRUE(platform::ApplyThreadPriority(c.From));
      lowered = platform::LowerCallingThread(10);
      schedule = CurrentSchedule();
    }).join();
    EXPECT_TRUE(lowered);
    EXPECT_EQ(schedule.Policy, c.Policy);
    if (c.Policy != SCHED_IDLE) {
      EXPECT_EQ(schedule.Nice, c.Nice);
    }
  }
  EXPECT_EQ(CurrentSchedule().Nice, NiceBelowTheTests(0)); // the calling thread is untouched
}

} // namespace
