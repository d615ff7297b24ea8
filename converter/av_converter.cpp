// The converter's tasks: loading the libraries, adding, setting up, deleting
// and reaching tasks, and the events. Runs are in av_converter_run.cpp.
#include "converter/av_converter.h"

#include "converter/library_log_hook.h"
#include "medialib/ff.h"

#include <exception>
#include <vector>

namespace converter {

TCustomAVConverter::TCustomAVConverter(platform::Scheduler& mainThread) : MainThread(mainThread) {
  RegisterConverter(*this);
}

TCustomAVConverter::~TCustomAVConverter() {
  // No library line reaches this converter from now on, and no handler is
  // called: the front end that set them may be going away too.
  UnregisterConverter(*this);
  {
    std::lock_guard events(EventLock);
    FOnLog = nullptr;
    FOnProgress = nullptr;
    FOnTaskProgress = nullptr;
    FOnTerminate = nullptr;
    FOnTaskEnd = nullptr;
  }
  Alive.reset();
  ClearTasks();
}

bool TCustomAVConverter::LoadLibraries(const std::string& folder, bool versionedNames) {
  if (!medialib::LoadMediaLibraries(folder, versionedNames)) {
    FLastError = medialib::LoadError();
    return false;
  }
  ff::av_log_set_callback(LibraryLogHook);
  return true;
}

int TCustomAVConverter::AddTask(const std::string& fileName) {
  return AddTask(ProbeTaskWith(fileName, nullptr));
}

int TCustomAVConverter::AddTask(const std::string& fileName, const TInputOptions& options) {
  return AddTask(ProbeTaskWith(fileName, &options));
}

TProbedTask TCustomAVConverter::ProbeTask(const std::string& fileName,
                                          const TInputOptions& options) {
  return ProbeTaskWith(fileName, &options);
}

// Touches nothing of the converter but the codec lock, which every session
// shares, and the log level: probes run on several threads at once.
TProbedTask TCustomAVConverter::ProbeTaskWith(const std::string& fileName,
                                              const TInputOptions* options) {
  TProbedTask probed;
  probed.FileName = fileName;
  // Until it is in the list the session has no callbacks: what the library
  // logs while the file is opened reaches the events with index -1.
  auto session = std::make_unique<TFFmpegHlpr>(CodecLock);
  if (options)
    session->InputOptions = *options;
  else
    session->ResetInputOptions();
  try {
    if (std::string error = OpenTaskInput(*session, fileName); !error.empty()) {
      probed.Error = std::move(error);
      return probed;
    }
  } catch (const std::exception& error) {
    probed.Error = error.what();
    return probed;
  }
  session->InputFileName = fileName;
  if (const AVFormatContext* opened = session->InputFiles[0].Context.get()) {
    session->Source.FileName = opened->url ? opened->url : fileName;
    if (opened->duration != AV_NOPTS_VALUE)
      session->Source.DurationMicroseconds = opened->duration;
  }
  session->InputKey = platform::FileKey(fileName);
  probed.Session = std::move(session);
  return probed;
}

int TCustomAVConverter::AddTask(TProbedTask probed) {
  if (!probed.Session) {
    FLastError = std::move(probed.Error);
    return -1;
  }
  Inputs.Add(probed.Session->InputKey, probed.Session.get());
  AttachEvents(*probed.Session);
  std::lock_guard list(SessionsLock);
  TFFmpegHlpr& added = *probed.Session;
  added.TaskIndex = Sessions.Add(std::move(probed.Session));
  return added.TaskIndex;
}

void TCustomAVConverter::AttachEvents(TFFmpegHlpr& session) {
  // Every session is a TFFmpegHlpr of this converter.
  session.OnLog = [this](engine::TCustomFFmpegHlpr& sender, int level, const std::string& text) {
    DoLog(&static_cast<TFFmpegHlpr&>(sender), level, text);
  };
  session.OnProgress = [this](engine::TCustomFFmpegHlpr& sender,
                              const engine::TProgressRecord& progress) {
    DoProgress(static_cast<TFFmpegHlpr&>(sender), progress);
  };
  session.OnTerminate = [this](engine::TCustomFFmpegHlpr& sender) {
    auto& ended = static_cast<TFFmpegHlpr&>(sender);
    // The thread no longer runs this task: a later task on a thread with the
    // same id (a reused id) must get that thread's lines.
    SetRunnerThread(ended, 0);
    DoTerminate(ended);
  };
}

bool TCustomAVConverter::SetTaskOutput(int index, const std::string& fileName) {
  return SetTaskOutputWith(index, fileName, nullptr);
}

bool TCustomAVConverter::SetTaskOutput(int index, const std::string& fileName,
                                       const TOutputOptions& options) {
  return SetTaskOutputWith(index, fileName, &options);
}

bool TCustomAVConverter::SetTaskOutputWith(int index, const std::string& fileName,
                                           const TOutputOptions* options) {
  try {
    TFFmpegHlpr& session = Session(index);
    if (session.Running() || session.Ticket != 0) {
      // Its thread owns the session's fields until the run ends.
      FLastError =
          "Task " + std::to_string(index) + " is being converted; its output cannot change";
      return false;
    }
    platform::TFileKey outputKey = platform::FileKey(fileName);
    if (std::string clash = OutputClash(index, fileName, outputKey); !clash.empty()) {
      FLastError = std::move(clash);
      return false;
    }
    if (session.Parked) {
      // A new output for a task whose files were closed: its input first.
      if (std::string error = OpenTaskInput(session, session.InputFileName); !error.empty()) {
        FLastError = std::move(error);
        return false;
      }
      session.Parked = false;
    }
    if (options)
      session.OutputOptions = *options;
    else
      session.ResetOutputOptions();
    if (std::string error = CreateTaskOutput(session, fileName); !error.empty()) {
      FLastError = std::move(error);
      return false;
    }
    if (!session.OutputFileName.empty())
      Outputs.Remove(session.OutputKey, &session);
    session.OutputFileName = fileName;
    session.OutputKey = std::move(outputKey);
    Outputs.Add(session.OutputKey, &session);
    session.Converted = false; // a new job for the task
    Park(session);
    return true;
  } catch (const std::exception& error) {
    FLastError = error.what();
    return false;
  }
}

// Two tasks writing one file would destroy each other's result, and a task
// writing another's input would destroy that task's source.
std::string TCustomAVConverter::OutputClash(int index, const std::string& fileName,
                                            const platform::TFileKey& key) const {
  const TFFmpegHlpr* self = &Session(index);
  if (const TFFmpegHlpr* writer = Outputs.Find(key, self); writer != self)
    return "Could not use '" + fileName + "' as the output: '" + writer->InputFileName +
           "' of the list is already converted into it";
  if (Inputs.Find(key, self) != self)
    return "Could not use '" + fileName +
           "' as the output: it is the input of another file of "
           "the list";
  return {};
}

bool TCustomAVConverter::OutputNameTaken(int index, const std::string& fileName) const {
  const platform::TFileKey key = platform::FileKey(fileName);
  return !OutputClash(index, fileName, key).empty() ||
         platform::SameFile(key, Session(index).InputKey);
}

void TCustomAVConverter::ForgetFiles(const TFFmpegHlpr& session) {
  Inputs.Remove(session.InputKey, &session);
  if (!session.OutputFileName.empty())
    Outputs.Remove(session.OutputKey, &session);
}

void TCustomAVConverter::DeleteTask(int index) {
  std::unique_ptr<TFFmpegHlpr> removed;
  {
    std::lock_guard events(EventLock);
    std::lock_guard list(SessionsLock);
    removed = Sessions.Extract(index);
    for (int later = index; later < Sessions.Count(); ++later)
      Sessions[later].TaskIndex = later;
    removed->Detached = true;
  }
  // The run forgets it: its end, when it comes, is dropped.
  if (removed->Queued)
    --QueuedCount;
  if (removed->Ticket != 0) {
    Busy.erase(removed->Ticket);
    BusyCount = static_cast<int>(Busy.size());
    if (removed->TicketRun == RunSerial)
      --RunBusy;
  }
  if (index < NextIndex)
    --NextIndex;
  ForgetFiles(*removed);
  // Freeing stops the run and waits for it; its last callbacks need the locks.
  removed.reset();
  if (RunActive) {
    // The run may wait for nothing else now.
    PostWhileAlive([this] { Dispatch(); });
  }
}

void TCustomAVConverter::ClearTasks() {
  std::vector<std::unique_ptr<TFFmpegHlpr>> removed;
  {
    std::lock_guard events(EventLock);
    std::lock_guard list(SessionsLock);
    removed = Sessions.ExtractAll();
    for (auto& session : removed)
      session->Detached = true;
  }
  ++RunSerial; // a dispatch still posted finds no run
  RunActive = false;
  QueuedCount = 0;
  RunBusy = 0;
  NextIndex = 0;
  Busy.clear();
  BusyCount = 0;
  Inputs.Clear();
  Outputs.Clear();
  FLastError.clear();
  // Every run is told to stop first, so they end together; freeing then
  // waits for each.
  for (auto& session : removed)
    session->Stop();
  removed.clear();
}

int TCustomAVConverter::TaskCount() const {
  std::lock_guard list(SessionsLock);
  return Sessions.Count();
}

TFFmpegHlpr& TCustomAVConverter::Session(int index) const {
  std::lock_guard list(SessionsLock);
  return Sessions[index];
}

TTaskSource TCustomAVConverter::TaskSource(int index) const {
  return Session(index).Source;
}

void TCustomAVConverter::SetRunnerThread(TFFmpegHlpr& session, uint32_t threadId) {
  std::lock_guard runners(RunnersLock);
  if (const uint32_t previous = session.ThreadID.exchange(threadId); previous != 0) {
    if (const auto found = Runners.find(previous);
        found != Runners.end() && found->second == &session)
      Runners.erase(found);
  }
  if (threadId != 0)
    Runners[threadId] = &session;
}

void TCustomAVConverter::LogLibraryLine(uint32_t threadId, int level, const std::string& line) {
  TFFmpegHlpr* runner = nullptr;
  {
    std::lock_guard runners(RunnersLock);
    if (const auto found = Runners.find(threadId); found != Runners.end())
      runner = found->second;
  }
  // The session runs on this very thread, so it stays alive during the call.
  DoLog(runner, level, line);
}

void TCustomAVConverter::DoLog(TFFmpegHlpr* session, int level, const std::string& text) {
  std::lock_guard events(EventLock);
  if (!FOnLog || (session && session->Detached))
    return;
  FOnLog(session ? session->TaskIndex.load() : -1, static_cast<TLogLevel>(level + 1), text);
}

// The record's figures become the event's arguments here, and only here.
void TCustomAVConverter::DoProgress(TFFmpegHlpr& session, const engine::TProgressRecord& progress) {
  std::lock_guard events(EventLock);
  if (session.Detached)
    return;
  if (FOnTaskProgress)
    FOnTaskProgress(session.TaskIndex, progress);
  if (!FOnProgress)
    return;
  FOnProgress(session.TaskIndex, progress.FrameNumber, progress.FramesPerSecond,
              progress.ConvertedMs, progress.Quality, static_cast<float>(progress.BitRateKbps),
              progress.WrittenBytes, progress.TotalOutputMs);
}

TLogEvent TCustomAVConverter::OnLog() const {
  std::lock_guard events(EventLock);
  return FOnLog;
}

void TCustomAVConverter::SetOnLog(TLogEvent handler) {
  std::lock_guard events(EventLock);
  FOnLog = std::move(handler);
}

TProgressEvent TCustomAVConverter::OnProgress() const {
  std::lock_guard events(EventLock);
  return FOnProgress;
}

void TCustomAVConverter::SetOnProgress(TProgressEvent handler) {
  std::lock_guard events(EventLock);
  FOnProgress = std::move(handler);
}

TTaskProgressEvent TCustomAVConverter::OnTaskProgress() const {
  std::lock_guard events(EventLock);
  return FOnTaskProgress;
}

void TCustomAVConverter::SetOnTaskProgress(TTaskProgressEvent handler) {
  std::lock_guard events(EventLock);
  FOnTaskProgress = std::move(handler);
}

TTaskEndEvent TCustomAVConverter::OnTaskEnd() const {
  std::lock_guard events(EventLock);
  return FOnTaskEnd;
}

void TCustomAVConverter::SetOnTaskEnd(TTaskEndEvent handler) {
  std::lock_guard events(EventLock);
  FOnTaskEnd = std::move(handler);
}

TTerminateEvent TCustomAVConverter::OnTerminate() const {
  std::lock_guard events(EventLock);
  return FOnTerminate;
}

void TCustomAVConverter::SetOnTerminate(TTerminateEvent handler) {
  std::lock_guard events(EventLock);
  FOnTerminate = std::move(handler);
}

} // namespace converter
