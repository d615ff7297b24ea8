// TEventLoop: a small main-thread loop for the command line and the tests.
// Tasks and timers posted from any thread run on the thread that calls
// RunUntil / RunUntilIdle, one at a time, in order of their due time (posting
// order among equal times).
#pragma once

#include "platform/scheduler.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

class TEventLoop final : public Scheduler {
public:
  void Post(TTask task) override;
  void PostDelayed(int delayMs, TTask task) override;
  void SetErrorHandler(TErrorHandler handler) override;

  // Runs due tasks until `done` returns true; `done` is asked (on this thread,
  // without the loop's lock) before the loop waits and after every task, and
  // again whenever Post or Wake is called. Returns false when `bound` passes
  // first. A task's exception goes to the error handler; without one it leaves
  // this call (the loop keeps the remaining tasks).
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound);
  // Runs tasks until nothing is queued and no timer is pending; false when
  // `bound` passes first.
  bool RunUntilIdle(std::chrono::milliseconds bound);
  // Makes a waiting RunUntil ask its condition again (from any thread), for
  // conditions that change outside the loop's tasks.
  void Wake();

private:
  using TClock = std::chrono::steady_clock;
  using TKey = std::pair<TClock::time_point, uint64_t>; // due time, posting order

  void RunTask(TTask& task);

  std::mutex Lock;
  std::condition_variable Changed;
  std::map<TKey, TTask> Tasks; // guarded by Lock
  uint64_t NextSequence = 0;   // guarded by Lock
  uint64_t Generation = 0;     // guarded by Lock: counts Post and Wake calls
  TErrorHandler ErrorHandler;  // guarded by Lock
};

} // namespace platform
