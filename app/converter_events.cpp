// The converter's events: each task's progress, log lines and end, which
// arrive on the converter's worker threads and change the model under its
// lock; the end of the whole run is posted to the main thread.
#include "app/main_window_model.h"

namespace app {

void TMainWindowModel::TaskErrorEscaped(const std::string& message) {
  REDARLog(-1, converter::TLogLevel::llError, message);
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
    if (!FRun.Report(AIndex, ARecord))
      return;
  }
  View.RowChanged(AIndex);
}

void TMainWindowModel::REDARLog(int AIndex, converter::TLogLevel ALogLevel,
                                const std::string& AMsg) {
  {
    std::lock_guard lock(StateLock);
    // Adding a file logs its probe too; only a run's lines tell it started.
    if (FRun.State() != TRunState::rsIdle)
      FRun.MarkStarted(AIndex);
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
    if (!FRun.End(AOutcome))
      return;
    // The name the result really took: the next one when a file took its
    // own meanwhile.
    const std::string& placed = AOutcome.OutputFileName;
    if (!placed.empty())
      FRows.SetOutputFileName(index, placed);
    // After a stop the running tasks still end, and how each ended is kept.
    endedAfterStop = FRun.State() == TRunState::rsIdle;
    runEnded = !endedAfterStop && FRun.EveryEnded();
    run = FRun.Serial();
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
    if (FRun.State() == TRunState::rsIdle)
      return;
    run = FRun.Serial();
  }
  PostEndOfRun(run);
}

void TMainWindowModel::PostEndOfRun(uint64_t run) {
  MainThread.Post([this, alive = std::weak_ptr<bool>(Alive), run] {
    if (!alive.expired())
      EndRun(run);
  });
}

} // namespace app
