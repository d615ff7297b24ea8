// The converter component: the one object through which a front end drives
// conversions. It keeps the ordered list of tasks (one session per input
// file), runs them on worker threads, several at a time or one after
// another, and turns the sessions' callbacks and the media library's own log
// output into the events OnLog, OnProgress and OnTerminate, each with the
// index of the task it concerns (-1: no task, or the end of the whole run).
// OnTaskEnd tells each task's end as a record (task_outcome.h): how it
// ended, why it failed, the output it left; tasks that a stop kept from
// starting get theirs too.
//
// Runs: one dispatcher on the main thread (through the scheduler) starts
// every task. A worker whose run ends only reports its end; the dispatcher
// then raises the task's end events, starts the next task and, once every
// task of the run has ended, raises the closing OnTerminate(-1, True). So
// OnLog and OnProgress come on the task's worker, the end events and the
// closing event on the main thread, and nothing starts while the main
// thread does not run its queue. A task that converted is done: a later Start
// runs only the tasks that have not (stopped, failed, never started), from
// the beginning.
//
// Threads: every operation is called on the main thread, except Stop,
// Pause, Resume, TaskCount, TaskSource and Session, which any thread may
// call. Events run one at a time under EventLock; a handler may call those
// operations too, but must not add, delete or clear tasks, start a run or
// destroy the converter.
//
// Locks, always taken in this order: the library log hook's AllConverters
// lock, EventLock (the handlers), SessionsLock (the list itself). The run's
// bookkeeping belongs to the main thread and takes no lock.
#pragma once

#include "converter/ffmpeg_hlpr.h"
#include "converter/log_level.h"
#include "converter/probed_task.h"
#include "converter/task_options.h"
#include "converter/task_outcome.h"
#include "engine/progress.h"
#include "platform/cpu_cores.h"
#include "platform/file_identity.h"
#include "platform/scheduler.h"
#include "platform/thread_priority.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace converter {

using platform::TConvertPriority;

using TLogEvent = std::function<void(int AIndex, TLogLevel ALogLevel, std::string AMsg)>;
// AFrameNumber and AFPS of the first video output, ACurrentDuration (ms)
// reached, AQuality (quantiser), ABitRate (kbit/s), ACurrentSize (bytes
// written), ATotalOutputDuration (expected length, ms).
using TProgressEvent =
    std::function<void(int AIndex, int AFrameNumber, int AFPS, int ACurrentDuration, float AQuality,
                       float ABitRate, int64_t ACurrentSize, int ATotalOutputDuration)>;
using TTerminateEvent = std::function<void(int AIndex, bool AFinished)>;
// The same report as the engine's record, each figure with its unit; the
// front ends read this one.
using TProgressRecord = engine::TProgressRecord;
using TTaskProgressEvent = std::function<void(int AIndex, const TProgressRecord& ARecord)>;

class TCustomAVConverter {
public:
  // `mainThread` runs the dispatcher; it must outlive the converter.
  explicit TCustomAVConverter(platform::Scheduler& mainThread);
  // Takes itself out of the library's log routing, detaches the events, stops
  // every task and waits, without a time limit, until each run has ended
  // (a stopped run ends at its next packet), then frees the sessions. Must not
  // be called from an event handler.
  virtual ~TCustomAVConverter();
  TCustomAVConverter(const TCustomAVConverter&) = delete;
  TCustomAVConverter& operator=(const TCustomAVConverter&) = delete;

  // Loads the media libraries (versioned file names when `versionedNames`)
  // and installs the library log hook. False with LastError on failure.
  bool LoadLibraries(const std::string& folder, bool versionedNames);
  // Opens the file as a new task: its index, or -1 with LastError.
  int AddTask(const std::string& fileName);
  int AddTask(const std::string& fileName, const TInputOptions& options);
  // Opens the file for a task without adding it (probed_task.h). Unlike
  // the other operations any thread may call it, for several files at once.
  TProbedTask ProbeTask(const std::string& fileName, const TInputOptions& options);
  // Puts a probed task at the end of the list: its index, or -1 with
  // LastError when its file could not be opened.
  int AddTask(TProbedTask probed);
  // Applies the output options and creates the task's output file. False with
  // LastError on failure (also for a file that another task of the list
  // writes or reads); the task stays in the list either way. On success the
  // task's files are closed until it starts, when they are opened again from
  // its records (a file that cannot be opened then ends the task unfinished,
  // with the reason in its log).
  bool SetTaskOutput(int index, const std::string& fileName);
  bool SetTaskOutput(int index, const std::string& fileName, const TOutputOptions& options);
  // Whether task `index` writing `fileName` would destroy a file of the
  // list: another task's output, or the input of any task, its own too.
  // Names are compared by the files they mean (platform/file_identity.h).
  bool OutputNameTaken(int index, const std::string& fileName) const;
  // Frees the task (stopping and waiting for its run; it raises no further
  // events) and renumbers the tasks after it. A run goes on with the others.
  void DeleteTask(int index);
  // Frees every task as DeleteTask does; LastError := empty, no run is left.
  void ClearTasks();
  // Starts a run over the tasks that have not converted, in index order,
  // up to `count` at once (at least one): each on a worker thread, the
  // first ones once the main thread runs its queue. A task still ending
  // after a stop starts again once it has ended. A task whose stopped run
  // kept a partial file writes under the next free name of its row
  // (Session(index).OutputFileName tells it once Start returns) unless it
  // replaces existing files. Raises nothing: a task that cannot start ends
  // as failed, with the reason in its log.
  void Start(int count);
  // No further task starts; running tasks end unfinished, and the tasks the
  // run had not started yet are told so (on the main thread). Any thread.
  void Stop();
  // Running tasks wait at their next packet, and no task starts, until
  // Resume. Any thread.
  void Pause();
  void Resume();

  int TaskCount() const;
  // Tasks that have started and whose end has not been told yet: after a
  // stop, the tasks still ending. Any thread.
  int BusyTaskCount() const { return BusyCount; }
  // The task's input as it was opened when the task was added; any thread
  // may ask, during a run too. Raises std::out_of_range for an index not in
  // the list.
  TTaskSource TaskSource(int index) const;
  // Raises std::out_of_range for an index not in the list.
  TFFmpegHlpr& Session(int index) const;
  const std::string& LastError() const { return FLastError; }

  // The session runs on thread `threadId` (0: on none from now on): the
  // library's lines from that thread are its task's. Sets its ThreadID.
  void SetRunnerThread(TFFmpegHlpr& session, uint32_t threadId);
  // A complete library log line from thread `threadId`, as DoLog of the task
  // that runs on that thread (if any). Called by LibraryLogHook under the
  // AllConverters lock.
  void LogLibraryLine(uint32_t threadId, int level, const std::string& line);

protected:
  // The three callbacks of every session; DoLog without a session is a
  // library line of a thread that runs no task. `level` is on the library
  // scale; the event gets level + 1. They are not virtual: worker threads call
  // them until the destructor has waited for the last run, and a virtual call
  // then could reach a subclass that is already gone.
  void DoLog(TFFmpegHlpr* session, int level, const std::string& text);
  void DoProgress(TFFmpegHlpr& session, const engine::TProgressRecord& progress);
  void DoTerminate(TFFmpegHlpr& session);

  // Properties, published by TAVConverter.
  TLogLevel LogLevel() const { return FLogLevel; }
  void SetLogLevel(TLogLevel level) { FLogLevel = level; }
  std::chrono::milliseconds ProgressInterval() const { return FProgressInterval; }
  // Intervals up to 100 ms are stored as 100 ms.
  void SetProgressInterval(std::chrono::milliseconds interval) {
    FProgressInterval = std::max(interval, std::chrono::milliseconds(100));
  }
  TConvertPriority ThreadPriority() const { return FThreadPriority; }
  void SetThreadPriority(TConvertPriority priority) { FThreadPriority = priority; }
  // The processor cores shared out among the tasks that run at once, each
  // task's codecs getting their share (engine/codec_threads.h); the
  // machine's by default.
  int CoresAvailable() const { return FCoresAvailable; }
  void SetCoresAvailable(int cores) { FCoresAvailable = cores > 0 ? cores : 1; }
  TLogEvent OnLog() const;
  void SetOnLog(TLogEvent handler);
  TProgressEvent OnProgress() const;
  void SetOnProgress(TProgressEvent handler);
  TTaskProgressEvent OnTaskProgress() const;
  void SetOnTaskProgress(TTaskProgressEvent handler);
  TTerminateEvent OnTerminate() const;
  void SetOnTerminate(TTerminateEvent handler);
  TTaskEndEvent OnTaskEnd() const;
  void SetOnTaskEnd(TTaskEndEvent handler);

private:
  TProbedTask ProbeTaskWith(const std::string& fileName, const TInputOptions* options);
  bool SetTaskOutputWith(int index, const std::string& fileName, const TOutputOptions* options);
  void AttachEvents(TFFmpegHlpr& session);
  // task_setup.cpp: the session's input or output from its stored records;
  // the error text, empty on success. Both may raise.
  std::string OpenTaskInput(TFFmpegHlpr& session, const std::string& fileName);
  std::string CreateTaskOutput(TFFmpegHlpr& session, const std::string& fileName);
  // Closes a queued task's files; Reopen opens them again when it starts
  // (the error text, empty on success).
  void Park(TFFmpegHlpr& session);
  std::string Reopen(TFFmpegHlpr& session);
  // Why `fileName` cannot be task `index`'s output: it is another task's
  // output or input. Empty when it can.
  std::string OutputClash(int index, const std::string& fileName,
                          const platform::TFileKey& key) const;
  // Takes the task's files out of the clash check (main thread).
  void ForgetFiles(const TFFmpegHlpr& session);

  // ---- The dispatcher (av_converter_run.cpp; main thread) ----------------
  // Starts queued tasks while fewer than the run's limit are busy, then
  // closes the run when nothing of it is left.
  void Dispatch();
  // The next task of the run whose turn has come, taken off the queue;
  // nullptr when none is, or when the next one still ends an earlier run.
  TFFmpegHlpr* TakeNextTask();
  // Starts the task, opened with `openError` (empty: it opened), on a
  // worker. A task that cannot start ends here (its end reported as a
  // worker's is).
  void RunTask(TFFmpegHlpr& session, const std::string& openError);
  // Gives a task that runs again a new output name when its last run kept
  // a partial file (at Start).
  void MoveBesideKeptOutput(TFFmpegHlpr& session);
  // The tasks that run at the same time as one starting now: as many as the
  // workers allow, no more than the run has left unfinished.
  int TasksAtOnce() const;
  // A task's run ended with `outcome` (posted by ReportEnd): its end
  // events, then the next task.
  void TaskEnded(uint64_t ticket, TTaskOutcome outcome);
  // After a stop: the outcome of every task the stop kept from starting.
  void DropQueuedTasks();
  // With nothing of the run queued or running, raises OnTerminate(-1, True)
  // once (unless a stop kept tasks from starting).
  void CloseRunIfComplete(std::exception_ptr& handlerFailure);
  // Any thread: the end of the task's run goes to the dispatcher.
  void ReportEnd(TFFmpegHlpr& session, TTaskOutcome outcome);
  // Calls OnTerminate or OnTaskEnd if assigned; keeps the first exception a
  // handler raises. The caller holds EventLock.
  void RaiseTerminate(int index, bool finished, std::exception_ptr& handlerFailure);
  void RaiseTaskEnd(const TTaskOutcome& outcome, std::exception_ptr& handlerFailure);

  // Runs `work` on the main thread later, unless this converter is gone by
  // then.
  template <class TWork> void PostWhileAlive(TWork work) {
    MainThread.Post([alive = AliveWatch, work = std::move(work)]() mutable {
      if (!alive.expired())
        work();
    });
  }

  platform::Scheduler& MainThread;
  // Posted work holds it weakly and does nothing once it is gone; workers
  // copy AliveWatch, which never changes.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
  const std::weak_ptr<bool> AliveWatch = Alive;
  std::string FLastError; // main thread

  std::atomic<TLogLevel> FLogLevel{TLogLevel::llInfo};
  std::atomic<std::chrono::milliseconds> FProgressInterval{std::chrono::milliseconds(500)};
  std::atomic<TConvertPriority> FThreadPriority{TConvertPriority::tpNormal};
  std::atomic<int> FCoresAvailable{platform::AvailableCores()};

  std::mutex CodecLock; // shared by every session
  mutable std::mutex EventLock;
  mutable std::mutex SessionsLock;
  // Taken alone. A library line finds the task that runs on its thread
  // here at once: the list may hold many thousands of tasks, and the
  // adding threads' lines belong to none.
  std::mutex RunnersLock;
  std::unordered_map<uint32_t, TFFmpegHlpr*> Runners; // guarded by RunnersLock

  // The run, main thread only.
  uint64_t RunSerial = 0;  // counts Start calls
  int WorkerLimit = 1;     // tasks at once
  int NextIndex = 0;       // where the search for the next queued task goes on
  int QueuedCount = 0;     // tasks of the run waiting for their turn
  int RunBusy = 0;         // tasks the run started whose end has not been handled
  bool RunActive = false;  // the closing step is due
  bool RunCut = false;     // a stop kept tasks from their turn: no closing event
  uint64_t RunStops = 0;   // StopSerial when the run began
  uint64_t LastTicket = 0; // one ticket per task started
  // Started tasks whose end has not been handled, by ticket (of any run).
  std::unordered_map<uint64_t, TFFmpegHlpr*> Busy;
  std::atomic<int> BusyCount{0}; // Busy's size, for any thread
  // Every task's input and output by identity, for the clash check.
  platform::TFileKeyIndex<const TFFmpegHlpr*> Inputs;
  platform::TFileKeyIndex<const TFFmpegHlpr*> Outputs;
  // Counts Stop calls (any thread): the dispatcher starts nothing after a
  // stop, and a task being opened when one comes stops too.
  std::atomic<uint64_t> StopSerial{0};
  std::atomic<bool> FPaused{false}; // Pause came, and no Resume or Start since

  TLogEvent FOnLog;                   // guarded by EventLock
  TProgressEvent FOnProgress;         // guarded by EventLock
  TTaskProgressEvent FOnTaskProgress; // guarded by EventLock
  TTerminateEvent FOnTerminate;       // guarded by EventLock
  TTaskEndEvent FOnTaskEnd;           // guarded by EventLock

  // Guarded by SessionsLock (its structure and the TaskIndex of each entry).
  // Declared last: the sessions go before the locks they use.
  TFFmpegList Sessions;
};

// The component as the front ends use it: TCustomAVConverter with its
// properties and events published.
class TAVConverter final : public TCustomAVConverter {
public:
  using TCustomAVConverter::TCustomAVConverter;

  using TCustomAVConverter::CoresAvailable;
  using TCustomAVConverter::LogLevel;
  using TCustomAVConverter::OnLog;
  using TCustomAVConverter::OnProgress;
  using TCustomAVConverter::OnTaskEnd;
  using TCustomAVConverter::OnTaskProgress;
  using TCustomAVConverter::OnTerminate;
  using TCustomAVConverter::ProgressInterval;
  using TCustomAVConverter::SetCoresAvailable;
  using TCustomAVConverter::SetLogLevel;
  using TCustomAVConverter::SetOnLog;
  using TCustomAVConverter::SetOnProgress;
  using TCustomAVConverter::SetOnTaskEnd;
  using TCustomAVConverter::SetOnTaskProgress;
  using TCustomAVConverter::SetOnTerminate;
  using TCustomAVConverter::SetProgressInterval;
  using TCustomAVConverter::SetThreadPriority;
  using TCustomAVConverter::ThreadPriority;
};

} // namespace converter
