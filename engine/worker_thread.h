// TFFmpegThread: the worker thread that runs one session. POSIX threads
// cannot be created suspended, so the thread starts at once, takes its
// priority, and then waits until Resume() before it runs the session. It frees
// itself when it ends: after Resume() its creator must not touch it again
// (the session forgets it at the end of its run, before it is freed).
#pragma once

#include "platform/thread_priority.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace engine {

class TCustomFFmpegHlpr;

class TFFmpegThread {
public:
  // Starts the thread and returns once it has its priority and its id; it
  // then waits for Resume(). `session` may be nullptr (the thread ends at
  // once after Resume()). Raises std::system_error when no thread can be made.
  static TFFmpegThread* CreateSuspended(TCustomFFmpegHlpr* session,
                                        platform::TConvertPriority priority);
  // Lets a thread created suspended begin; further calls do nothing.
  void Resume();
  // The system's id of the thread (the id logging sees on that thread).
  uint32_t ThreadID() const { return SystemThreadId; }

private:
  TFFmpegThread(TCustomFFmpegHlpr* session, platform::TConvertPriority priority);
  void Execute();

  TCustomFFmpegHlpr* Session; // the session it runs; the session waits for the thread's end
  platform::TConvertPriority Priority;
  std::mutex Lock;
  std::condition_variable Changed;
  bool Started = false; // guarded by Lock
  // Written by the thread before CreateSuspended returns.
  bool PriorityApplied = false;
  uint32_t SystemThreadId = 0;
};

} // namespace engine
