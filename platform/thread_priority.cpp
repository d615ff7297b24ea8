#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

int NiceValue(TConvertPriority priority) {
  switch (priority) {
  case TConvertPriority::tpLowest:
    return 15;
  case TConvertPriority::tpLower:
    return 5;
  default:
    return 0;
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
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  return setpriority(PRIO_PROCESS, tid, NiceValue(priority)) == 0;
}

} // namespace platform
