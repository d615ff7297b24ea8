/*
 * Counts the cores in this process's affinity mask; without one it uses the machine's thread
 * count, and at least 1.
 */
#include "platform/cpu_cores.h"

#include <sched.h>

#include <thread>

namespace platform {

int AvailableCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return CPU_COUNT(&allowed);
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 0 ? static_cast<int>(machine) : 1;
}

} // namespace platform
