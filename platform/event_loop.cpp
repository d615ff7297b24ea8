/*
 * Tasks wait in a map keyed by due time and posting sequence; RunUntil takes the earliest due task
 * and runs it unlocked, or sleeps until the next due time, the deadline or a Post or Wake.
 */
#include "platform/event_loop.h"

#include <algorithm>

namespace platform {

void TEventLoop::Post(TTask task) {
  PostDelayed(0, std::move(task));
}

void TEventLoop::PostDelayed(int delayMs, TTask task) {
  const TClock::time_point due = TClock::now() + std::chrono::milliseconds(std::max(delayMs, 0));
  std::lock_guard lock(Lock);
  // The sequence breaks ties, so tasks due at the same instant run in posting order.
  Tasks.emplace(TKey{due, NextSequence++}, std::move(task));
  ++Generation;
  Changed.notify_all();
}

void TEventLoop::SetErrorHandler(TErrorHandler handler) {
  std::lock_guard lock(Lock);
  ErrorHandler = std::move(handler);
}

void TEventLoop::Wake() {
  std::lock_guard lock(Lock);
  ++Generation;
  Changed.notify_all();
}

void TEventLoop::RunTask(TTask& task) {
  try {
    task();
  } catch (...) {
    TErrorHandler handler;
    {
      std::lock_guard lock(Lock);
      // The handler is copied under the lock and called outside it, so it may post or replace
      // itself.
      handler = ErrorHandler;
    }
    if (!handler)
      throw;
    handler(std::current_exception());
  }
}

bool TEventLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const TClock::time_point deadline = TClock::now() + bound;
  for (;;) {
    if (done())
      return true;
    std::unique_lock lock(Lock);
    const TClock::time_point now = TClock::now();
    if (now >= deadline)
      return false;
    if (!Tasks.empty() && Tasks.begin()->first.first <= now) {
      // Removing the task and unlocking before it runs lets the task Post without deadlocking.
      TTask task = std::move(Tasks.extract(Tasks.begin()).mapped());
      lock.unlock();
      RunTask(task);
      continue;
    }
    TClock::time_point wakeAt = deadline;
    if (!Tasks.empty())
      wakeAt = std::min(wakeAt, Tasks.begin()->first.first);
    // Only a Post or Wake after this snapshot ends the wait early; earlier ones were already seen
    // by done().
    const uint64_t seen = Generation;
    Changed.wait_until(lock, wakeAt, [&] { return Generation != seen; });
  }
}

bool TEventLoop::RunUntilIdle(std::chrono::milliseconds bound) {
  return RunUntil(
      [this] {
        std::lock_guard lock(Lock);
        return Tasks.empty();
      },
      bound);
}

} // namespace platform
