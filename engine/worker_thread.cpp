#include "engine/worker_thread.h"

#include "engine/session.h"
#include "platform/thread_id.h"

#include <memory>
#include <thread>

namespace engine {

TFFmpegThread::TFFmpegThread(TCustomFFmpegHlpr* session, platform::TConvertPriority priority)
    : Session(session), Priority(priority) {}

TFFmpegThread* TFFmpegThread::CreateSuspended(TCustomFFmpegHlpr* session,
                                              platform::TConvertPriority priority) {
  auto* worker = new TFFmpegThread(session, priority);
  std::unique_lock lock(worker->Lock);
  std::thread([worker] {
    // The thread owns its record and frees it when it ends.
    std::unique_ptr<TFFmpegThread> self(worker);
    self->Execute();
  }).detach();
  worker->Changed.wait(lock, [worker] { return worker->SystemThreadId != 0; });
  return worker;
}

void TFFmpegThread::Resume() {
  std::lock_guard lock(Lock);
  Started = true;
  Changed.notify_all();
}

void TFFmpegThread::Execute() {
  {
    std::unique_lock lock(Lock);
    SystemThreadId = platform::CurrentThreadId();
    Changed.notify_all();
    Changed.wait(lock, [this] { return Started; });
  }
  platform::ApplyThreadPriority(Priority);
  if (Session)
    Session->RunOnWorker();
}

} // namespace engine
