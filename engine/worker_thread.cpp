/*
 * Starts a worker thread at once and holds it at a gate until Resume(). CreateSuspended launches
 * Execute, which applies the priority and stores the system id under Lock, signals Changed, then
 * waits on that same condition for Started. CreateSuspended returns only once the id is nonzero.
 * The destructor resumes before joining, so a thread that was never resumed cannot block the join.
 */
#include "engine/worker_thread.h"

#include "engine/session.h"
#include "platform/text_format.h"
#include "platform/thread_id.h"

namespace engine {

TFFmpegThread::TFFmpegThread(TCustomFFmpegHlpr* session, platform::TConvertPriority priority)
    : Session(session), Priority(priority) {}

std::unique_ptr<TFFmpegThread> TFFmpegThread::CreateSuspended(TCustomFFmpegHlpr* session,
                                                              platform::TConvertPriority priority) {
  std::unique_ptr<TFFmpegThread> worker(new TFFmpegThread(session, priority));
  TFFmpegThread* self = worker.get();
  self->Thread = std::thread([self] { self->Execute(); });
  std::unique_lock lock(self->Lock);
  // The wait ends only after Execute has stored a nonzero id, so ThreadID() is final once the
  // caller holds the object.
  self->Changed.wait(lock, [self] { return self->SystemThreadId != 0; });
  return worker;
}

TFFmpegThread::~TFFmpegThread() {
  Resume();
  if (Thread.joinable())
    Thread.join();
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
  // With a null session the thread ends as soon as it is resumed, and a priority failure goes
  // unreported.
  if (Session) {
    if (!PriorityApplied)
      Session->LogFromWorker(1, platform::FormatText("Could not set the worker thread's priority "
                                                     "%d; it keeps the priority of the thread "
                                                     "that started it",
                                                     static_cast<int>(Priority)));
    Session->RunOnWorker();
  }
}

} // namespace engine
