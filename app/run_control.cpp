// Run control: Start, Pause, Stop, the converter's events, the end of a run
// and closing the window.
#include "app/main_window_model.h"

#include "platform/file_identity.h"

#include <algorithm>
#include <exception>

namespace app {

void TMainWindowModel::Start() {
  const bool threadMode = Settings.ThreadMode;
  const int threadCount = Settings.ThreadCount;
  // A folder that cannot take the outputs is named before anything runs,
  // instead of each file failing on its own.
  if (const std::string problem = OutputFoldersProblem(); !problem.empty()) {
    View.ShowMessage(problem + kChooseAnotherFolder, kProductCaption);
    return;
  }
  // Their ends would come into the new run.
  const bool tasksEnding = FREDAR.BusyTaskCount() > 0;
  int tag = 0;
  bool nothingLeft = false;
  {
    std::lock_guard lock(StateLock);
    if (FRows.empty() || FRunState == TRunState::rsRunning || FAdding)
      return;
    tag = FStartTag;
    if (tag == 0 && tasksEnding)
      return;
    if (tag == 0 && !PrepareRowsForRun()) {
      nothingLeft = true;
    } else if (tag == 0) {
      FStartTag = 3;
      ++FRunSerial;
      FListRun = true;
      FRunState = TRunState::rsRunning;
    } else {
      FStartTag = 0;
      FRunState = TRunState::rsRunning;
    }
  }
  if (nothingLeft) {
    View.ShowMessage(kListConvertedMessage, kProductCaption);
    return;
  }
  View.RunStateChanged();
  if (tag != 0) {
    FREDAR.Resume();
    return;
  }
  FREDAR.SetLogLevel(LogLevelSetting());
  FREDAR.SetThreadPriority(Settings.ThreadPriority);
  // Without Thread Mode the files convert one at a time, on a worker all
  // the same: the window answers during the run.
  FREDAR.Start(threadMode ? threadCount : 1);
  // A row that runs again beside the partial file of its stopped run shows
  // the name it writes now.
  std::vector<int> renamed;
  for (int index = 0; index < FREDAR.TaskCount(); ++index) {
    const std::string& output = FREDAR.Session(index).OutputFileName;
    std::lock_guard lock(StateLock);
    if (index < static_cast<int>(FRows.size()) && output != FRows[index].OutputFileName) {
      FRows[index].OutputFileName = output;
      renamed.push_back(index);
    }
  }
  for (const int index : renamed)
    View.RowChanged(index);
}

bool TMainWindowModel::PrepareRowsForRun() {
  bool anyLeft = false;
  FCompletedCount = 1;
  FCompletedKeys.clear();
  for (std::size_t index = 0; index < FRows.size(); ++index) {
    TTaskRun& task = FTaskRuns[index];
    if (task.Converted()) {
      FCompletedKeys.push_back(std::to_string(index));
      ++FCompletedCount;
      continue;
    }
    anyLeft = true;
    task = TTaskRun{}; // its figures start afresh
  }
  return anyLeft;
}

bool TMainWindowModel::EveryRowConverted() const {
  return std::all_of(FTaskRuns.begin(), FTaskRuns.end(),
                     [](const TTaskRun& task) { return task.Converted(); });
}

void TMainWindowModel::Pause() {
  {
    std::lock_guard lock(StateLock);
    if (FRunState != TRunState::rsRunning)
      return;
    FRunState = TRunState::rsPaused;
    FStartTag = 3;
  }
  FREDAR.Pause();
  View.RunStateChanged();
}

void TMainWindowModel::Stop() {
  StopRun();
  View.RunStateChanged();
}

void TMainWindowModel::RequestStop() {
  FAddingStopped = true;
  uint64_t run = 0;
  {
    std::lock_guard lock(StateLock);
    if (FRunState == TRunState::rsIdle)
      return;
    run = FRunSerial;
  }
  FREDAR.Stop();
  MainThread.Post([this, alive = std::weak_ptr<bool>(Alive), run] {
    if (alive.expired())
      return;
    {
      std::lock_guard lock(StateLock);
      if (run != FRunSerial || FRunState == TRunState::rsIdle)
        return;
    }
    StopRun();
    View.RunStateChanged();
  });
}

void TMainWindowModel::WaitForTasksToEnd() {
  for (int i = 0; i < FREDAR.TaskCount(); ++i)
    FREDAR.Session(i).StopAndWait();
}

void TMainWindowModel::TaskErrorEscaped(const std::string& message) {
  REDARLog(-1, converter::TLogLevel::llError, message);
}

TTaskStatus TMainWindowModel::TaskStatus(int index) const {
  TTaskStatus status;
  bool started = false;
  {
    std::lock_guard lock(StateLock);
    if (index < 0 || index >= static_cast<int>(FRows.size()))
      return status;
    // Before the first report the input's own length stands in.
    status.ExpectedLengthMs = std::max<int64_t>(FRows[index].InputDurationUs / 1000, 0);
    if (index >= static_cast<int>(FTaskRuns.size()))
      return status;
    const TTaskRun& task = FTaskRuns[index];
    const int64_t inputLengthMs = status.ExpectedLengthMs;
    status = task.Figures;
    status.ExpectedLengthMs =
        task.Figures.Progress.TotalOutputMs > 0 ? task.Figures.Progress.TotalOutputMs : inputLengthMs;
    if (task.Outcome) {
      status.Outcome = task.Outcome;
      switch (task.Outcome->End) {
      case converter::TTaskEnd::teConverted:
        status.State = TTaskState::tsFinished;
        break;
      case converter::TTaskEnd::teFailed:
        status.State = TTaskState::tsFailed;
        break;
      case converter::TTaskEnd::teStopped:
        status.State = TTaskState::tsStopped;
        break;
      case converter::TTaskEnd::teNotStarted:
        status.State = TTaskState::tsNotStarted;
        break;
      }
      return status;
    }
    started = task.Started;
  }
  // Between its start and its first event a task is known only to the
  // converter.
  if (started || (index < FREDAR.TaskCount() && FREDAR.Session(index).Running()))
    status.State = TTaskState::tsRunning;
  return status;
}

void TMainWindowModel::StopRun() {
  FREDAR.Stop();
  std::lock_guard lock(StateLock);
  FStartTag = 0;
  FRunState = TRunState::rsIdle;
}

void TMainWindowModel::REDARProgress(int AIndex, int AFrameNumber, int AFPS,
                                     int ACurrentDuration, float AQuality, float ABitRate,
                                     int64_t ACurrentSize, int ATotalOutputDuration) {
  converter::TProgressRecord record;
  record.FrameNumber = AFrameNumber;
  record.FramesPerSecond = AFPS;
  record.Quality = AQuality;
  record.ConvertedSeconds = ACurrentDuration / 1000.0;
  record.ConvertedMs = ACurrentDuration;
  record.BitRateKbps = ABitRate;
  record.WrittenBytes = ACurrentSize;
  record.TotalOutputMs = ATotalOutputDuration;
  REDARTaskProgress(AIndex, record);
}

void TMainWindowModel::REDARTaskProgress(int AIndex, const converter::TProgressRecord& ARecord) {
  {
    std::lock_guard lock(StateLock);
    if (AIndex < 0 || AIndex >= static_cast<int>(FTaskRuns.size()))
      return;
    TTaskRun& task = FTaskRuns[AIndex];
    task.Started = true;
    TTaskStatus& figures = task.Figures;
    figures.Reported = true;
    figures.Progress = ARecord;
    if (ARecord.FramesPerSecond > 0)
      figures.FPS = ARecord.FramesPerSecond;
    // An expected length of 0 (unknown) gives no percentage.
    if (ARecord.TotalOutputMs > 0) {
      const int64_t percent = int64_t{ARecord.ConvertedMs} * 100 / ARecord.TotalOutputMs;
      // The last report of a file often falls just short.
      figures.Percent = percent >= 99 ? 100 : static_cast<int>(std::max<int64_t>(percent, 0));
      if (figures.Percent == 100 && !task.Counted) {
        task.Counted = true;
        FCompletedKeys.push_back(std::to_string(AIndex));
        ++FCompletedCount;
      }
    }
  }
  View.RowChanged(AIndex);
}

void TMainWindowModel::REDARLog(int AIndex, converter::TLogLevel ALogLevel,
                                const std::string& AMsg) {
  {
    std::lock_guard lock(StateLock);
    // Adding a file logs its probe too; only a run's lines tell it started.
    if (FRunState != TRunState::rsIdle && AIndex >= 0 &&
        AIndex < static_cast<int>(FTaskRuns.size()) && !FTaskRuns[AIndex].Outcome)
      FTaskRuns[AIndex].Started = true;
  }
  FLog.Add(EventLogRecord(AIndex, static_cast<int>(ALogLevel), AMsg));
}

// The run ends when every task has ended (or the converter says the whole
// run has); not at the last 100 percent report, which comes before the task
// has closed its output file.
void TMainWindowModel::REDARTaskEnd(const converter::TTaskOutcome& AOutcome) {
  const int index = AOutcome.Index;
  bool runEnded = false;
  bool endedAfterStop = false;
  uint64_t run = 0;
  {
    std::lock_guard lock(StateLock);
    if (index < 0 || index >= static_cast<int>(FTaskRuns.size()))
      return;
    TTaskRun& task = FTaskRuns[index];
    task.Outcome = AOutcome;
    const bool converted = AOutcome.End == converter::TTaskEnd::teConverted;
    // The name the result really took: the next one when a file took its
    // own meanwhile.
    const std::string& placed = AOutcome.OutputFileName;
    if (!placed.empty() && index < static_cast<int>(FRows.size()))
      FRows[index].OutputFileName = placed;
    if (converted) {
      task.Figures.Percent = 100;
      if (!task.Counted) {
        task.Counted = true;
        FCompletedKeys.push_back(std::to_string(index));
        ++FCompletedCount;
      }
    }
    // After a stop the running tasks still end, and how each ended is kept.
    endedAfterStop = FRunState == TRunState::rsIdle;
    runEnded = !endedAfterStop &&
               std::all_of(FTaskRuns.begin(), FTaskRuns.end(),
                           [](const TTaskRun& t) { return t.Outcome.has_value(); });
    run = FRunSerial;
  }
  View.RowChanged(index); // its state at least
  if (runEnded)
    PostEndOfRun(run);
  if (endedAfterStop) {
    // Start waits for the tasks a stop ended; the buttons follow their ends.
    MainThread.Post([this, alive = std::weak_ptr<bool>(Alive)] {
      if (!alive.expired())
        View.RunStateChanged();
    });
  }
}

void TMainWindowModel::REDARTerminate(int AIndex, bool /*AFinished*/) {
  if (AIndex != -1)
    return;
  uint64_t run = 0;
  {
    std::lock_guard lock(StateLock);
    if (FRunState == TRunState::rsIdle)
      return;
    run = FRunSerial;
  }
  PostEndOfRun(run);
}

void TMainWindowModel::PostEndOfRun(uint64_t run) {
  MainThread.Post([this, alive = std::weak_ptr<bool>(Alive), run] {
    if (!alive.expired())
      EndRun(run);
  });
}

void TMainWindowModel::EndRun(uint64_t run) {
  std::vector<std::string> failed;
  {
    std::lock_guard lock(StateLock);
    if (run != FRunSerial || FRunState == TRunState::rsIdle)
      return; // stopped, or a later run
    for (std::size_t i = 0; i < FTaskRuns.size() && i < FRows.size(); ++i) {
      const std::optional<converter::TTaskOutcome>& outcome = FTaskRuns[i].Outcome;
      if (!outcome || outcome->End != converter::TTaskEnd::teConverted)
        failed.push_back(platform::LeafOf(FRows[i].InputFileName) +
                         (outcome && !outcome->Reason.empty() ? ": " + outcome->Reason : ""));
    }
  }
  StopRun();
  View.RunStateChanged();
  if (failed.empty()) {
    View.ShowRunEnd(kCompletionMessage, kProductCaption, OutputFolderToOpen());
    return;
  }
  std::string text = "The conversion has ended, but " + std::to_string(failed.size()) + " of " +
                     std::to_string(RowCount()) + " file(s) could not be converted:\r\n";
  for (const std::string& name : failed)
    text += name + "\r\n";
  text += FLog.SavedSentence();
  View.ShowRunEnd(text, kProductCaption, OutputFolderToOpen());
}

bool TMainWindowModel::Close() {
  // Running work is not thrown away without a word: the files being
  // converted keep what was converted so far, as partial files.
  if (RunState() != TRunState::rsIdle &&
      View.Ask("Files are still being converted.\r\nStop all and close? A file being converted "
               "keeps what was converted so far, as a partial file.",
               kProductCaption, {kStopAndCloseButton, kCancelButton}) != 0)
    return false;
  CancelAdding();
  FREDAR.SetOnLog(nullptr);
  FREDAR.SetOnProgress(nullptr);
  FREDAR.SetOnTerminate(nullptr);
  FREDAR.SetOnTaskEnd(nullptr);
  StopRun();
  View.RunStateChanged();
  // The window closes whether or not the log could be written.
  const std::string saveError = FLog.Save();
  if (!saveError.empty())
    View.ShowMessage("The log could not be saved: " + saveError, kProductCaption);
  return true;
}

std::string TMainWindowModel::OutputFolderToOpen() const {
  std::lock_guard lock(StateLock);
  for (const TTaskRun& task : FTaskRuns)
    if (task.Outcome && !task.Outcome->OutputFileName.empty())
      return platform::FolderOf(task.Outcome->OutputFileName) + "/";
  if (FListRun)
    return {}; // the last run left no file
  if (!FChosenOutputFolder.empty())
    return FChosenOutputFolder;
  return FRows.empty() ? std::string() : platform::FolderOf(FRows.back().OutputFileName) + "/";
}

} // namespace app
