// Scheduler: the main thread's queue of work, the one place where the core
// asks for "later, on the main thread". The Qt front end implements it on the
// Qt event loop; the command line and the tests use TEventLoop.
#pragma once

#include <exception>
#include <functional>

namespace platform {

class Scheduler {
public:
  using TTask = std::function<void()>;
  using TErrorHandler = std::function<void(std::exception_ptr)>;

  virtual ~Scheduler() = default;

  // Runs `task` on the main thread as soon as it gets there. Any thread may
  // post; tasks posted from one thread run in the order they were posted.
  virtual void Post(TTask task) = 0;
  // Runs `task` once on the main thread, `delayMs` milliseconds from now at
  // the earliest (a one-shot timer).
  virtual void PostDelayed(int delayMs, TTask task) = 0;
  // The application's error handler: receives every exception that a posted
  // task lets out, on the main thread. Without one, the exception leaves the
  // loop that ran the task.
  virtual void SetErrorHandler(TErrorHandler handler) = 0;
};

} // namespace platform
