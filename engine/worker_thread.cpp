#include "engine/worker_thread.h"

#include "engine/session.h"
#include "platform/text_format.h"
#include "platform/thread_id.h"

#include <memory>
#include <thread>

namespace engine {

TFFmpegThread::TFFmpegThread(TCustomFFmpegHlpr* session, platform::TConvertPriority priority)
    : Session(session), Priority(priority) {}

TFFmpegThread* TFFmpegThread::CreateSuspended(TCustomFFmpegHlpr* session,
                                              platform::TConvertPriority priority) {
  std::unique_ptr<TFFmpegThread> worker(new TFFmpegThread(session, priority));
  TFFmpegThread* self = worker.get();
  std::unique_lock lock(self->Lock);
  std::thread([self] {
    // From here on the thread owns its record and frees it when it ends.
    std::unique_ptr<TFFmpegThread> owned(self);
    owned->Execute();
  }).detach();
  worker.release();
  self->Changed.wait(lock, [self] { return self->SystemThreadId != 0; });
  return self;
}

void TFFmpegThread::Resume() {
  std::lock_guard lock(Lock);
  Started = true;
  Changed.notify_all();
}

void TFFmpegThread::Execute() {
  {
    std::unique_lock lock(Lock);
    PriorityApplied = platform::ApplyThreadPriority(Priority);
    SystemThreadId = platform::CurrentThreadId();
    Changed.notify_all();
    Changed.wait(lock, [this] { return Started; });
  }
  if (!Session)
    return;
  if (!PriorityApplied)
    Session->LogFromWorker(1,
                           platform::FormatText("Could not set the worker thread's priority %d; it "
                                                "keeps the priority of the thread that "
                                                "started it",
                                                static_cast<int>(Priority)));
  Session->RunOnWorker();
}

} // namespace engine
