#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

bool ApplyThreadPriority(TConvertPriority priority) {
  // On Linux the nice value is per thread when addressed by the thread id.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  sched_param param{};
  switch (priority) {
  case TConvertPriority::tpIdle:
    return pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0;
  case TConvertPriority::tpLowest:
    return setpriority(PRIO_PROCESS, tid, 15) == 0;
  case TConvertPriority::tpLower:
    return setpriority(PRIO_PROCESS, tid, 5) == 0;
  case TConvertPriority::tpNormal:
    return true;
  }
  return false;
}

} // namespace platform
