// TFFmpegThread: the worker thread that runs one session. POSIX threads
// cannot be created suspended, so the thread starts at once, takes its
// priority, and then waits until Resume() before it runs the session.
//
// The session that started it owns it and joins it: the object outlives the
// thread, so its creator may call Resume() and ThreadID() however soon the
// run ends. Only its owner lets it begin: a stop request meets a worker that
// has not begun when the owner hands it over.
#pragma once

#include "platform/thread_priority.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace engine {

class TCustomFFmpegHlpr;

class TFFmpegThread {
public:
  // Starts the thread and returns once it has its priority and its id; it
  // then waits for Resume(). `session` may be nullptr (the thread ends at
  // once after Resume()). Raises std::system_error when no thread can be made.
  static std::unique_ptr<TFFmpegThread> CreateSuspended(TCustomFFmpegHlpr* session,
                                                        platform::TConvertPriority priority);
  // Lets a thread that never began begin (it runs its session to the end),
  // then joins it. Must not run on the thread itself.
  ~TFFmpegThread();
  TFFmpegThread(const TFFmpegThread&) = delete;
  TFFmpegThread& operator=(const TFFmpegThread&) = delete;

  // Lets a thread created suspended begin; further calls do nothing.
  void Resume();
  // The system's id of the thread (the id logging sees on that thread).
  uint32_t ThreadID() const { return SystemThreadId; }
  bool IsCurrentThread() const { return std::this_thread::get_id() == Thread.get_id(); }

private:
  TFFmpegThread(TCustomFFmpegHlpr* session, platform::TConvertPriority priority);
  void Execute();

  TCustomFFmpegHlpr* Session; // the session it runs, which owns this thread
  platform::TConvertPriority Priority;
  std::mutex Lock;
  std::condition_variable Changed;
  bool Started = false; // guarded by Lock
  // Written by the thread before CreateSuspended returns.
  bool PriorityApplied = false;
  uint32_t SystemThreadId = 0;
  std::thread Thread; // last: it starts once the fields above are made
};

} // namespace engine
