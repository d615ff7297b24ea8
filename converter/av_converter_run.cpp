// Runs of the converter: the dispatcher on the main thread, which starts
// the tasks in index order on worker threads, handles their ends and closes
// the run; and what a worker does when its run ends (it only reports).
#include "converter/av_converter.h"

#include "converter/library_log_hook.h"
#include "engine/codec_threads.h"
#include "engine/worker_thread.h"
#include "platform/output_names.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace converter {
namespace {

// How many names of its row a task that runs again tries.
constexpr int kMaxOutputNames = 10000;

TTaskOutcome EndedAs(TTaskEnd end, std::string reason = {}) {
  TTaskOutcome outcome;
  outcome.End = end;
  outcome.Reason = std::move(reason);
  return outcome;
}

// The outcome of a run that ended, as the session left it; read on the
// run's thread (the index is filled in when the end is told).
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
    const std::uintmax_t size = std::filesystem::file_size(outcome.OutputFileName, error);
    outcome.WrittenBytes = error ? 0 : static_cast<int64_t>(size);
  }
  return outcome;
}

} // namespace

void TCustomAVConverter::Start(int count) {
  ++RunSerial;
  FPaused = false;
  WorkerLimit = std::max(count, 1);
  RunStops = StopSerial;
  RunBusy = 0;
  RunCut = false;
  NextIndex = 0;
  QueuedCount = 0;
  {
    std::lock_guard list(SessionsLock);
    for (const auto& session : Sessions) {
      session->Queued = !session->Converted;
      QueuedCount += session->Queued ? 1 : 0;
    }
  }
  for (int index = 0; index < TaskCount(); ++index)
    if (TFFmpegHlpr& session = Session(index); session.Queued && !session.KeptOutput.empty())
      MoveBesideKeptOutput(session);
  RunActive = QueuedCount > 0;
  if (!RunActive)
    return;
  if (Busy.empty())
    ClearPendingLogLines(); // no session runs
  PostWhileAlive([this] { Dispatch(); });
}

void TCustomAVConverter::Stop() {
  ++StopSerial;
  {
    std::lock_guard list(SessionsLock);
    for (const auto& session : Sessions)
      session->Stop();
  }
  // Told on the main thread: a handler may call Stop, and the events of the
  // tasks it keeps from starting must not come back into it.
  PostWhileAlive([this] { DropQueuedTasks(); });
}

void TCustomAVConverter::Pause() {
  FPaused = true;
  std::lock_guard list(SessionsLock);
  for (const auto& session : Sessions)
    session->Pause();
}

void TCustomAVConverter::Resume() {
  FPaused = false;
  {
    std::lock_guard list(SessionsLock);
    for (const auto& session : Sessions)
      session->Resume();
  }
  PostWhileAlive([this] { Dispatch(); });
}

// Handler exceptions are passed on once the run's bookkeeping is done, to
// the scheduler's error handler.
void TCustomAVConverter::Dispatch() {
  std::vector<TFFmpegHlpr*> starting;
  while (RunActive && !FPaused && StopSerial == RunStops && QueuedCount > 0 &&
         static_cast<int>(Busy.size()) < WorkerLimit) {
    TFFmpegHlpr* next = TakeNextTask();
    if (!next)
      break;
    starting.push_back(next);
  }
  // The tasks that start together are all opened before the first of them
  // runs: opening logs, and a running task's handler holds the event lock.
  std::vector<std::string> openErrors(starting.size());
  for (std::size_t i = 0; i < starting.size(); ++i)
    if (starting[i]->Parked)
      openErrors[i] = Reopen(*starting[i]);
  for (std::size_t i = 0; i < starting.size(); ++i)
    RunTask(*starting[i], openErrors[i]);
  std::exception_ptr handlerFailure;
  CloseRunIfComplete(handlerFailure);
  if (handlerFailure)
    std::rethrow_exception(handlerFailure);
}

TFFmpegHlpr* TCustomAVConverter::TakeNextTask() {
  std::lock_guard list(SessionsLock);
  while (NextIndex < Sessions.Count()) {
    TFFmpegHlpr& session = Sessions[NextIndex];
    if (session.Queued && session.Ticket != 0)
      return nullptr; // a stop ended its earlier run, not told yet: its end comes back here
    ++NextIndex;
    if (!std::exchange(session.Queued, false))
      continue;
    --QueuedCount;
    if (session.Converted)
      continue; // its earlier run, still on when this one began, converted it
    session.Ticket = ++LastTicket;
    session.TicketRun = RunSerial;
    Busy.emplace(session.Ticket, &session);
    BusyCount = static_cast<int>(Busy.size());
    ++RunBusy;
    return &session;
  }
  return nullptr;
}

// A stopped run kept what it converted under the output's name (or the
// one it took when that was taken): the user may want it, so the run
// again writes under the next name of its row that is free on disk and in
// the list, as a new output would. A task that replaces existing files
// writes where it did.
void TCustomAVConverter::MoveBesideKeptOutput(TFFmpegHlpr& session) {
  const std::string kept = std::exchange(session.KeptOutput, {});
  if (!session.OutputOptions.KeepExistingFile)
    return;
  std::string name = kept;
  for (int attempt = 0; attempt < kMaxOutputNames; ++attempt) {
    name = platform::NextOutputName(name);
    platform::TFileKey key = platform::FileKey(name);
    if (key.File || Outputs.Find(key, &session) != &session ||
        Inputs.Find(key, &session) != &session)
      continue;
    Outputs.Remove(session.OutputKey, &session);
    session.OutputFileName = name;
    session.OutputOptions.FileName = name;
    session.OutputKey = std::move(key);
    Outputs.Add(session.OutputKey, &session);
    return;
  }
  // Every name taken: the run's result still takes a free one when it is
  // put in place.
}

int TCustomAVConverter::TasksAtOnce() const {
  return std::min(WorkerLimit, RunBusy + QueuedCount);
}

void TCustomAVConverter::RunTask(TFFmpegHlpr& session, const std::string& openError) {
  if (!openError.empty()) {
    // It ends here, unfinished, as a run that failed would.
    DoLog(&session, 0, openError);
    ReportEnd(session, EndedAs(TTaskEnd::teFailed, ReasonAbout(session.InputFileName, openError)));
    return;
  }
  // A session stopped before its turn (on its own, while it waited)
  // refuses to start and raises nothing: it ends here, unfinished, or the
  // run would wait for it for ever. The files its opening made go with it
  // (an output it created is removed).
  auto endUnstarted = [&] {
    SetRunnerThread(session, 0);
    session.FreeAll();
    ReportEnd(session, EndedAs(TTaskEnd::teNotStarted));
  };
  if (session.StopRequested() && !session.Running())
    return endUnstarted();
  session.ProgressInterval = ProgressInterval();
  session.SetCodecThreads(engine::CodecThreadsPerTask(TasksAtOnce(), CoresAvailable()));
  session.SetVerbosity(static_cast<int>(LogLevel()) - 1);
  engine::TFFmpegThread* worker = nullptr;
  try {
    worker = session.Start(true, ThreadPriority());
  } catch (const std::exception& refusal) {
    // Its end has been reported already; the reason goes to its log.
    DoLog(&session, 0, refusal.what());
    return;
  }
  if (worker) {
    SetRunnerThread(session, worker->ThreadID());
    worker->Resume();
  } else if (!session.Running()) {
    endUnstarted(); // the stop came just now
  }
}

void TCustomAVConverter::DoTerminate(TFFmpegHlpr& session) {
  ReportEnd(session, OutcomeOf(session));
}

void TCustomAVConverter::ReportEnd(TFFmpegHlpr& session, TTaskOutcome outcome) {
  PostWhileAlive([this, ticket = session.Ticket, outcome = std::move(outcome)]() mutable {
    TaskEnded(ticket, std::move(outcome));
  });
}

void TCustomAVConverter::TaskEnded(uint64_t ticket, TTaskOutcome outcome) {
  const auto found = Busy.find(ticket);
  if (found == Busy.end())
    return; // deleted meanwhile: its events are dropped
  TFFmpegHlpr& session = *found->second;
  // Its worker has posted this end as its last act: joined now, a list of
  // thousands of converted tasks holds no ended thread's stack.
  session.JoinWorker();
  Busy.erase(found);
  BusyCount = static_cast<int>(Busy.size());
  session.Ticket = 0;
  session.Parked = true; // the run closed its files: a later run opens them again
  session.Converted = outcome.End == TTaskEnd::teConverted;
  if (!session.Converted)
    session.KeptOutput = outcome.OutputFileName;
  if (session.TicketRun == RunSerial)
    --RunBusy;
  // A handler's exception must not cut the run short: it is passed on once
  // the next task has started.
  std::exception_ptr handlerFailure;
  {
    std::lock_guard events(EventLock);
    outcome.Index = session.TaskIndex;
    RaiseTaskEnd(outcome, handlerFailure);
    RaiseTerminate(session.TaskIndex, outcome.End == TTaskEnd::teConverted, handlerFailure);
  }
  try {
    Dispatch();
  } catch (...) {
    if (!handlerFailure)
      handlerFailure = std::current_exception();
  }
  if (handlerFailure)
    std::rethrow_exception(handlerFailure);
}

void TCustomAVConverter::DropQueuedTasks() {
  if (!RunActive || StopSerial == RunStops)
    return; // no run, or one started after the stop
  std::vector<TTaskOutcome> outcomes;
  {
    std::lock_guard list(SessionsLock);
    for (const auto& session : Sessions)
      if (std::exchange(session->Queued, false)) {
        outcomes.push_back(EndedAs(TTaskEnd::teNotStarted));
        outcomes.back().Index = session->TaskIndex;
      }
  }
  QueuedCount = 0;
  RunCut = RunCut || !outcomes.empty();
  std::exception_ptr handlerFailure;
  {
    std::lock_guard events(EventLock);
    for (const TTaskOutcome& outcome : outcomes)
      RaiseTaskEnd(outcome, handlerFailure);
  }
  CloseRunIfComplete(handlerFailure);
  if (handlerFailure)
    std::rethrow_exception(handlerFailure);
}

void TCustomAVConverter::CloseRunIfComplete(std::exception_ptr& handlerFailure) {
  if (!RunActive || QueuedCount > 0 || RunBusy > 0)
    return;
  RunActive = false;
  if (!RunCut) {
    std::lock_guard events(EventLock);
    RaiseTerminate(-1, true, handlerFailure);
  }
  if (Busy.empty())
    ClearPendingLogLines(); // no session runs
}

void TCustomAVConverter::RaiseTaskEnd(const TTaskOutcome& outcome, std::exception_ptr& failure) {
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
