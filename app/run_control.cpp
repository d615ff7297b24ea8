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
  int tag = 0;
  {
    std::lock_guard lock(StateLock);
    if (FRows.empty() || FRunState == TRunState::rsRunning || FAdding)
      return;
    tag = FStartTag;
    if (tag == 0 && FListSpent) {
      tag = -1;
    } else if (tag == 0) {
      FCompletedCount = 1;
      FCompletedKeys.clear();
      FStartTag = 3;
      FTaskRuns.assign(FRows.size(), TTaskRun{});
      ++FRunSerial;
      FRunOnMainThread = !threadMode || threadCount <= 0;
      FRunStopped = false;
      FUnexplainedEnd = -1;
      FListSpent = true;
      FRunState = TRunState::rsRunning;
    } else {
      FStartTag = 0;
      FRunState = TRunState::rsRunning;
    }
  }
  if (tag == -1) {
    // Every task of the list has had its run: the converter would start none
    // of them and the run would never end.
    View.ShowMessage(kListSpentMessage, kProductCaption);
    return;
  }
  View.RunStateChanged();
  if (tag != 0) {
    FREDAR.Resume();
    return;
  }
  FREDAR.SetLogLevel(LogLevelSetting());
  FREDAR.SetThreadPriority(Settings.ThreadPriority);
  try {
    FREDAR.Start(threadMode ? threadCount : 0);
  } catch (const std::exception& error) {
    // A task that could not start has ended (its end event came first); the
    // others go on.
    REDARLog(-1, converter::TLogLevel::llError, error.what());
  }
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
  MarkRunStopped();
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
    FRunStopped = true;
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

void TMainWindowModel::MarkRunStopped() {
  std::lock_guard lock(StateLock);
  if (FRunState != TRunState::rsIdle)
    FRunStopped = true;
}

void TMainWindowModel::WaitForTasksToEnd() {
  for (int i = 0; i < FREDAR.TaskCount(); ++i)
    FREDAR.Session(i).StopAndWait();
}

void TMainWindowModel::TaskErrorEscaped(const std::string& message) {
  int index = -1;
  {
    std::lock_guard lock(StateLock);
    std::swap(index, FUnexplainedEnd);
  }
  REDARLog(index, converter::TLogLevel::llError, message);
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
  bool repaint = false;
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
    repaint = FRunOnMainThread && FRunState != TRunState::rsIdle;
  }
  View.RowChanged(AIndex);
  if (repaint)
    View.RepaintNow();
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
  AddLog(EventLogRecord(AIndex, static_cast<int>(ALogLevel), AMsg));
}

void TMainWindowModel::AddLog(std::string line) {
  AddLog(TLogRecord{-1, -1, std::move(line)});
}

void TMainWindowModel::AddLog(TLogRecord record) {
  FLogLines.Add(std::move(record));
  View.LogLineAdded();
}

// The run ends when every task has ended (or the converter says the whole
// run has); not at the last 100 percent report, which comes before the task
// has closed its output file.
void TMainWindowModel::REDARTaskEnd(const converter::TTaskOutcome& AOutcome) {
  const int index = AOutcome.Index;
  bool runEnded = false;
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
    if (AOutcome.End == converter::TTaskEnd::teFailed && FRunOnMainThread)
      FUnexplainedEnd = index; // its error comes after this, to TaskErrorEscaped
    if (converted) {
      task.Figures.Percent = 100;
      if (!task.Counted) {
        task.Counted = true;
        FCompletedKeys.push_back(std::to_string(index));
        ++FCompletedCount;
      }
    }
    // After a stop the running tasks still end, and how each ended is kept.
    runEnded = FRunState != TRunState::rsIdle &&
               std::all_of(FTaskRuns.begin(), FTaskRuns.end(),
                           [](const TTaskRun& t) { return t.Outcome.has_value(); });
    run = FRunSerial;
  }
  View.RowChanged(index); // its state at least
  if (runEnded)
    PostEndOfRun(run);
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
  text += SavedLogSentence();
  View.ShowRunEnd(text, kProductCaption, OutputFolderToOpen());
}

std::string TMainWindowModel::OutputFolderToOpen() const {
  std::lock_guard lock(StateLock);
  for (const TTaskRun& task : FTaskRuns)
    if (task.Outcome && !task.Outcome->OutputFileName.empty())
      return platform::FolderOf(task.Outcome->OutputFileName) + "/";
  if (FListSpent)
    return {}; // the last run left no file
  if (!FChosenOutputFolder.empty())
    return FChosenOutputFolder;
  return FRows.empty() ? std::string() : platform::FolderOf(FRows.back().OutputFileName) + "/";
}

} // namespace app
