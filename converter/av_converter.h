// The converter component: the one object through which a front end drives
// conversions. It keeps the ordered list of tasks (one session per input
// file), runs them one after another on the main thread or several at a time
// on worker threads, and turns the sessions' callbacks and the media
// library's own log output into the events OnLog, OnProgress and OnTerminate,
// each with the index of the task it concerns (-1: no task, or the end of the
// whole run). OnTaskEnd tells each task's end as a record (task_outcome.h):
// how it ended, why it failed, the output it left; tasks that a stop kept
// from starting get theirs too, on the main thread.
//
// Threads: every operation is called on the main thread. Events run on the
// thread that produced them (a worker, or the main thread for runs without
// workers), one at a time under EventLock; a handler may call Stop, Pause,
// Resume, TaskCount and Session, but must not add, delete or clear tasks,
// start a run or destroy the converter.
//
// Locks, always taken in this order: StartLock (which task starts next),
// the library log hook's AllConverters lock, EventLock (handlers and the
// counts of a run), SessionsLock (the list itself).
#pragma once

#include "converter/ffmpeg_hlpr.h"
#include "converter/log_level.h"
#include "converter/probed_task.h"
#include "engine/progress.h"
#include "converter/task_outcome.h"
#include "converter/task_options.h"
#include "platform/cpu_cores.h"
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
  // `mainThread` runs the start timers of runs without workers; it must
  // outlive the converter.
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
  // Frees the task (stopping and waiting for its run; it raises no further
  // events) and renumbers the tasks after it. A run goes on with the others.
  void DeleteTask(int index);
  // Frees every task as DeleteTask does; LastError := empty, no run is left.
  void ClearTasks();
  // Starts a run over all tasks: with count >= 1, up to count at once on
  // worker threads, each end starting the next; with count <= 0 one after
  // another on the main thread, each from a 100 ms timer.
  void Start(int count);
  // No further task starts; running tasks end unfinished.
  void Stop();
  void Pause();
  void Resume();

  int TaskCount() const;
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
  enum class TStartFailure { sfRaise, sfLog };
  enum class TRunMode { rmMainThread, rmWorker };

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
  std::string OutputClash(int index, const std::string& fileName, const TFileKey& key) const;
  void StartNextTask(TStartFailure failure);
  TFFmpegHlpr* TakeNextTask();
  void StartTimerFired(uint64_t run);
  void RunTask(TFFmpegHlpr& session, TRunMode mode);
  // The tasks that run at the same time as one starting now: as many as the
  // workers allow, no more than the run has left unfinished.
  int TasksAtOnce(TRunMode mode) const;
  // The closing step: with nothing pending and every task of the list ended
  // in this run, raises OnTerminate(-1, True) once. Caller holds EventLock;
  // true when the run closed (the caller then clears PendingLogLines).
  bool CloseRunIfComplete(std::exception_ptr& handlerFailure);
  // Calls OnTerminate if assigned; keeps the first exception a handler raises.
  void RaiseTerminate(int index, bool finished, std::exception_ptr& handlerFailure);
  // The end of a task's run in this run: OnTaskEnd with `outcome` (its index
  // filled in), OnTerminate, the count and, with nothing left to start, the
  // start of the next task or the closing step.
  void EndTask(TFFmpegHlpr& session, TTaskOutcome outcome);
  void RaiseTaskEnd(const TTaskOutcome& outcome, std::exception_ptr& handlerFailure);
  // Main thread, after a stop of run `run`: the outcome of every task the
  // stop kept from starting.
  void TellTasksNotStarted(uint64_t run);

  platform::Scheduler& MainThread;
  // Posted timers hold it weakly and do nothing once it is gone.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
  std::string FLastError; // main thread

  std::atomic<TLogLevel> FLogLevel{TLogLevel::llInfo};
  std::atomic<std::chrono::milliseconds> FProgressInterval{std::chrono::milliseconds(500)};
  std::atomic<TConvertPriority> FThreadPriority{TConvertPriority::tpNormal};
  std::atomic<int> FCoresAvailable{platform::AvailableCores()};

  std::mutex CodecLock; // shared by every session
  std::recursive_mutex StartLock;
  mutable std::recursive_mutex EventLock;
  mutable std::mutex SessionsLock;
  // Taken alone. A library line finds the task that runs on its thread
  // here at once: the list may hold many thousands of tasks, and the
  // adding threads' lines belong to none.
  std::mutex RunnersLock;
  std::unordered_map<uint32_t, TFFmpegHlpr*> Runners; // guarded by RunnersLock

  int NextIndex = -1;     // guarded by StartLock: the next task to start
  int WorkerLimit = 0;    // guarded by StartLock: the count given to Start
  // Written under StartLock: tells a stale start timer or stop.
  std::atomic<uint64_t> RunSerial{0};
  // Tasks of the run not started yet: written under StartLock, and by Stop.
  std::atomic<int> PendingCount{0};
  // Counts Stop calls, so a task being opened when one comes stops too.
  std::atomic<uint64_t> StopSerial{0};

  TLogEvent FOnLog;             // guarded by EventLock
  TProgressEvent FOnProgress;   // guarded by EventLock
  TTaskProgressEvent FOnTaskProgress; // guarded by EventLock
  TTerminateEvent FOnTerminate; // guarded by EventLock
  TTaskEndEvent FOnTaskEnd;     // guarded by EventLock
  int FinishedCount = 0;        // guarded by EventLock: tasks in the list ended in this run
  bool RunActive = false;       // guarded by EventLock: a run waits for its closing step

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
