#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

constexpr int kLowestNice = 19;

id_t CallingThreadId() {
  return static_cast<id_t>(syscall(SYS_gettid));
}

// The nice value the program was started with (`nice -n 10 kvconvert …`),
// read on the main thread as the program loads: the priorities are steps
// below it, so that a program started low never asks to be raised.
const int kProgramNice = getpriority(PRIO_PROCESS, 0);

int NiceValueOf(TConvertPriority priority) {
  switch (priority) {
  case TConvertPriority::tpLowest:
    return std::min(kProgramNice + 15, kLowestNice);
  case TConvertPriority::tpLower:
    return std::min(kProgramNice + 5, kLowestNice);
  default:
    return kProgramNice;
  }
}

} // namespace

bool ApplyThreadPriority(TConvertPriority priority) {
  sched_param param{};
  if (priority == TConvertPriority::tpIdle)
    return pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0;
  int policy = SCHED_OTHER;
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0)
    return false;
  param = sched_param{};
  if (policy != SCHED_OTHER && pthread_setschedparam(pthread_self(), SCHED_OTHER, &param) != 0)
    return false;
  // Linux keeps the nice value per thread; addressed by the thread's id it
  // changes this thread only.
  return setpriority(PRIO_PROCESS, CallingThreadId(), NiceValueOf(priority)) == 0;
}

bool LowerCallingThread(int niceSteps) {
  if (sched_getscheduler(0) == SCHED_IDLE)
    return true; // below every nice value already
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, CallingThreadId());
  if (nice == -1 && errno != 0)
    return false;
  return setpriority(PRIO_PROCESS, CallingThreadId(), std::min(nice + niceSteps, kLowestNice)) ==
         0;
}

} // namespace platform
