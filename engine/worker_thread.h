// TFFmpegThread: the worker thread that runs one session. It is created
// suspended (the thread exists and waits), gets its priority when it begins,
// and frees itself at its end; after Resume() the creator must not touch it.
#pragma once

#include "platform/thread_priority.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace engine {

class TCustomFFmpegHlpr;

class TFFmpegThread {
public:
  // Starts the thread, which waits until Resume() before it runs the session.
  static TFFmpegThread* CreateSuspended(TCustomFFmpegHlpr* session,
                                        platform::TConvertPriority priority);
  // Lets a thread created suspended begin. Call once.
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
  bool Started = false;         // guarded by Lock
  uint32_t SystemThreadId = 0;  // written by the thread before CreateSuspended returns
};

} // namespace engine
