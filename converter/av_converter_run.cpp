// Runs of the converter: starting tasks in index order, on worker threads or
// one after another on the main thread, counting their ends and closing the
// run.
#include "converter/av_converter.h"

#include "converter/library_log_hook.h"
#include "engine/codec_threads.h"
#include "engine/worker_thread.h"
#include "platform/thread_id.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace converter {
namespace {

constexpr int kStartTimerMs = 100;

TTaskOutcome EndedAs(TTaskEnd end, std::string reason = {}) {
  TTaskOutcome outcome;
  outcome.End = end;
  outcome.Reason = std::move(reason);
  return outcome;
}

// The outcome of a run that ended, as the session left it (the index is
// filled in under the event lock).
TTaskOutcome OutcomeOf(const TFFmpegHlpr& session) {
  TTaskOutcome outcome;
  if (session.FinishedOk) {
    outcome.End = TTaskEnd::teConverted;
  } else if (session.EndedByStop) {
    outcome.End = TTaskEnd::teStopped;
  } else {
    outcome.End = TTaskEnd::teFailed;
    outcome.Reason = ReasonAbout(session.InputFileName, session.ErrorText);
  }
  if (session.OutputsInPlace) {
    // Another name than the task's when a file took that one meanwhile.
    outcome.OutputFileName =
        session.PlacedOutputName.empty() ? session.OutputFileName : session.PlacedOutputName;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(session.OutputFileName, error);
    outcome.WrittenBytes = error ? 0 : static_cast<int64_t>(size);
  }
  return outcome;
}

} // namespace

void TCustomAVConverter::Start(int count) {
  ClearPendingLogLines(); // no session runs yet
  std::lock_guard start(StartLock);
  ++RunSerial;
  {
    std::lock_guard events(EventLock);
    std::lock_guard list(SessionsLock);
    for (const auto& session : Sessions) {
      session->CountedInRun = false;
      session->HadTurn = false;
    }
    FinishedCount = 0;
    RunActive = Sessions.Count() > 0;
    NextIndex = 0;
    WorkerLimit = count;
    PendingCount = Sessions.Count();
  }
  // The tasks that start at once are opened before the first of them runs:
  // opening logs, and a running task's handler holds the event lock.
  for (int index = 0; index < count && index < TaskCount(); ++index)
    if (TFFmpegHlpr& session = Session(index); session.Parked)
      Reopen(session); // a failure is reported when the task starts
  // A count of k >= 1 starts min(k, tasks) tasks; a count <= 0 starts one.
  for (int n = count; PendingCount > 0;) {
    StartNextTask(TStartFailure::sfRaise);
    if (--n <= 0)
      break;
  }
}

void TCustomAVConverter::Stop() {
  PendingCount = 0;
  ++StopSerial;
  {
    std::lock_guard list(SessionsLock);
    for (const auto& session : Sessions)
      session->Stop();
  }
  // Told on the main thread: a handler may call Stop, and its own event
  // must not come back into it.
  MainThread.Post([this, alive = std::weak_ptr<bool>(Alive), run = RunSerial.load()] {
    if (!alive.expired())
      TellTasksNotStarted(run);
  });
}

void TCustomAVConverter::TellTasksNotStarted(uint64_t run) {
  std::vector<TTaskOutcome> outcomes;
  {
    std::lock_guard start(StartLock);
    if (run == 0 || run != RunSerial || PendingCount > 0)
      return; // no run yet, a later one, or a list cleared since
    std::lock_guard list(SessionsLock);
    for (const auto& session : Sessions)
      if (!std::exchange(session->HadTurn, true)) {
        outcomes.push_back(EndedAs(TTaskEnd::teNotStarted));
        outcomes.back().Index = session->TaskIndex;
      }
  }
  std::exception_ptr handlerFailure;
  {
    std::lock_guard events(EventLock);
    for (const TTaskOutcome& outcome : outcomes)
      RaiseTaskEnd(outcome, handlerFailure);
  }
  if (handlerFailure)
    std::rethrow_exception(handlerFailure);
}

void TCustomAVConverter::Pause() {
  std::lock_guard list(SessionsLock);
  for (const auto& session : Sessions)
    session->Pause();
}

void TCustomAVConverter::Resume() {
  std::lock_guard list(SessionsLock);
  for (const auto& session : Sessions)
    session->Resume();
}

// Without workers the task is only scheduled here: the timer takes the next
// pending task when it fires, so a stop or a deleted task in between is
// seen. With workers the next task starts at once; an exception of its start
// goes to the caller (sfRaise) or, when the end of another task started it,
// into that task's log (sfLog), since nobody else would learn it.
void TCustomAVConverter::StartNextTask(TStartFailure failure) {
  std::lock_guard start(StartLock);
  if (PendingCount <= 0)
    return;
  if (WorkerLimit <= 0) {
    MainThread.PostDelayed(kStartTimerMs,
                           [this, alive = std::weak_ptr<bool>(Alive), run = RunSerial.load()] {
                             if (!alive.expired())
                               StartTimerFired(run);
                           });
    return;
  }
  TFFmpegHlpr* next = TakeNextTask();
  if (!next)
    return;
  if (failure == TStartFailure::sfRaise) {
    RunTask(*next, TRunMode::rmWorker);
    return;
  }
  try {
    RunTask(*next, TRunMode::rmWorker);
  } catch (const std::exception& error) {
    DoLog(next, 0, error.what());
  }
}

TFFmpegHlpr* TCustomAVConverter::TakeNextTask() {
  std::lock_guard start(StartLock);
  int pending = PendingCount;
  do {
    if (pending <= 0)
      return nullptr;
  } while (!PendingCount.compare_exchange_weak(pending, pending - 1));
  const int index = NextIndex++;
  std::lock_guard list(SessionsLock);
  if (index >= Sessions.Count())
    return nullptr;
  Sessions[index].HadTurn = true;
  return &Sessions[index];
}

// On the main thread. The task runs inside this call; its exception leaves it
// for the scheduler's error handler, after the task's OnTerminate.
void TCustomAVConverter::StartTimerFired(uint64_t run) {
  TFFmpegHlpr* next = nullptr;
  {
    std::lock_guard start(StartLock);
    if (run != RunSerial)
      return; // a later Start or ClearTasks began anew
    next = TakeNextTask();
  }
  if (next) {
    RunTask(*next, TRunMode::rmMainThread);
    return;
  }
  // A stop or deleted tasks left nothing to start; the run may be complete.
  std::exception_ptr handlerFailure;
  bool closed = false;
  {
    std::lock_guard events(EventLock);
    closed = CloseRunIfComplete(handlerFailure);
  }
  if (closed)
    ClearPendingLogLines();
  if (handlerFailure)
    std::rethrow_exception(handlerFailure);
}

// Called with StartLock held, for a task taken off the pending ones and not
// started yet. Not under EventLock: a handler may hold that for long.
int TCustomAVConverter::TasksAtOnce(TRunMode mode) const {
  if (mode == TRunMode::rmMainThread)
    return 1;
  int unfinished = 1 + PendingCount;
  std::lock_guard list(SessionsLock);
  for (const auto& session : Sessions)
    unfinished += session->Running() ? 1 : 0;
  return std::min(WorkerLimit, unfinished);
}

void TCustomAVConverter::RunTask(TFFmpegHlpr& session, TRunMode mode) {
  if (session.Parked) {
    if (std::string error = Reopen(session); !error.empty()) {
      // It ends here, unfinished, as a run that failed would.
      DoLog(&session, 0, error);
      session.FinishedOk = false;
      EndTask(session, EndedAs(TTaskEnd::teFailed, ReasonAbout(session.InputFileName, error)));
      return;
    }
  }
  // A session stopped before its turn (on its own, while it waited) or
  // ended by an earlier run refuses to start and raises nothing: it ends
  // here, unfinished, or the run would wait for it for ever. The files its
  // opening made go with it (an output it created is removed).
  auto endUnstarted = [&] {
    SetRunnerThread(session, 0);
    session.FreeAll();
    session.FinishedOk = false;
    EndTask(session, EndedAs(TTaskEnd::teNotStarted));
  };
  if (session.StopRequested() && !session.Running())
    return endUnstarted();
  session.ProgressInterval = ProgressInterval();
  session.SetCodecThreads(engine::CodecThreadsPerTask(TasksAtOnce(mode), CoresAvailable()));
  session.SetVerbosity(static_cast<int>(LogLevel()) - 1);
  if (mode == TRunMode::rmMainThread) {
    SetRunnerThread(session, platform::CurrentThreadId());
    session.Start(false, ThreadPriority());
    SetRunnerThread(session, 0);
    return;
  }
  if (engine::TFFmpegThread* worker = session.Start(true, ThreadPriority())) {
    SetRunnerThread(session, worker->ThreadID());
    worker->Resume();
  } else if (!session.Running()) {
    endUnstarted(); // the stop came just now
  } else {
    SetRunnerThread(session, 0);
  }
}

void TCustomAVConverter::DoTerminate(TFFmpegHlpr& session) {
  EndTask(session, OutcomeOf(session));
}

void TCustomAVConverter::EndTask(TFFmpegHlpr& session, TTaskOutcome outcome) {
  // A handler's exception must not cut the counting short: it is passed on
  // once the run's bookkeeping is done.
  std::exception_ptr handlerFailure;
  bool startNext = false;
  bool closed = false;
  {
    std::lock_guard events(EventLock);
    if (!session.Detached) {
      outcome.Index = session.TaskIndex;
      RaiseTaskEnd(outcome, handlerFailure);
      RaiseTerminate(session.TaskIndex, session.FinishedOk, handlerFailure);
      ++FinishedCount;
      session.CountedInRun = true;
    }
    startNext = PendingCount > 0;
    if (!startNext)
      closed = CloseRunIfComplete(handlerFailure);
  }
  // Outside EventLock: starting a task may make the library log, and the log
  // hook takes its lock before EventLock.
  if (closed)
    ClearPendingLogLines();
  if (startNext)
    StartNextTask(TStartFailure::sfLog);
  if (handlerFailure)
    std::rethrow_exception(handlerFailure);
}

bool TCustomAVConverter::CloseRunIfComplete(std::exception_ptr& handlerFailure) {
  if (!RunActive || PendingCount > 0 || FinishedCount < TaskCount())
    return false;
  RunActive = false;
  RaiseTerminate(-1, true, handlerFailure);
  return true;
}

void TCustomAVConverter::RaiseTaskEnd(const TTaskOutcome& outcome,
                                      std::exception_ptr& failure) {
  if (!FOnTaskEnd)
    return;
  try {
    FOnTaskEnd(outcome);
  } catch (...) {
    if (!failure)
      failure = std::current_exception();
  }
}

void TCustomAVConverter::RaiseTerminate(int index, bool finished, std::exception_ptr& failure) {
  if (!FOnTerminate)
    return;
  try {
    FOnTerminate(index, finished);
  } catch (...) {
    if (!failure)
      failure = std::current_exception();
  }
}

} // namespace converter
