/*
 * Keeps the run's state and one TTask per row, updated by the converter's reports and ends under
 * the model's lock. BeginNew resets every task that has not converted, bumps the serial and starts
 * running. Pause, Resume and Stop move the state and the start tag. Report derives each task's
 * percentage, and End stores its outcome. Both record a task's first arrival at 100 percent in the
 * completed keys, and End keeps an ended count that EveryEnded compares with the task count.
 * Status merges a task's figures and outcome into what the rows show.
 */
#include "app/conversion_run.h"

#include <algorithm>

namespace app {

bool TConversionRun::BeginNew() {
  bool anyLeft = false;
  FCompletedCount = 1;
  FCompletedKeys.clear();
  FEndedCount = 0;
  for (int index = 0; index < Count(); ++index) {
    TTask& task = Tasks[index];
    // A converted task keeps its outcome and its Counted flag and is listed first among the
    // completed keys, so a later report cannot list it twice.
    if (task.Converted()) {
      FCompletedKeys.push_back(std::to_string(index));
      ++FCompletedCount;
      ++FEndedCount;
      continue;
    }
    anyLeft = true;
    task = TTask{}; // its figures start afresh
  }
  if (!anyLeft)
    return false;
  FStartTag = 3;
  ++FSerial;
  FListRun = true;
  FState = TRunState::rsRunning;
  return true;
}

void TConversionRun::Resume() {
  FStartTag = 0;
  FState = TRunState::rsRunning;
}

bool TConversionRun::Pause() {
  if (FState != TRunState::rsRunning)
    return false;
  FState = TRunState::rsPaused;
  FStartTag = 3;
  return true;
}

void TConversionRun::Stop() {
  FStartTag = 0;
  FState = TRunState::rsIdle;
}

void TConversionRun::Erase(int index) {
  if (InList(index)) {
    // Only a task with an outcome was in the ended count, so removing it keeps the count equal to
    // the tasks that have one.
    FEndedCount -= Tasks[index].Outcome ? 1 : 0;
    Tasks.erase(Tasks.begin() + index);
  }
  if (Tasks.empty())
    FListRun = false;
}

void TConversionRun::Clear() {
  Tasks.clear();
  FEndedCount = 0;
  FListRun = false;
}

bool TConversionRun::Converted(int index) const {
  return InList(index) && Tasks[index].Converted();
}

bool TConversionRun::Waiting(int index) const {
  if (!InList(index))
    return true;
  const std::optional<converter::TTaskOutcome>& outcome = Tasks[index].Outcome;
  // A teNotStarted end means a stop came before the task's turn, so it still counts as waiting.
  return !outcome || outcome->End == converter::TTaskEnd::teNotStarted;
}

bool TConversionRun::EveryConverted() const {
  // An empty list counts as every task converted; likewise EveryEnded holds with no tasks, since 0
  // == 0.
  return std::all_of(Tasks.begin(), Tasks.end(), [](const TTask& task) { return task.Converted(); });
}

bool TConversionRun::EveryEnded() const {
  return FEndedCount == Count();
}

std::string TConversionRun::FirstOutputFileName() const {
  // List order decides, whatever way the task ended, as long as it named an output.
  for (const TTask& task : Tasks)
    if (task.Outcome && !task.Outcome->OutputFileName.empty())
      return task.Outcome->OutputFileName;
  return {};
}

void TConversionRun::MarkStarted(int index) {
  // Once a task has an outcome, a late event does not mark it started again.
  if (InList(index) && !Tasks[index].Outcome)
    Tasks[index].Started = true;
}

void TConversionRun::Count100Percent(TTask& task, int index) {
  // Each task enters the completed keys at most once, whether by a report reaching 100 percent or
  // by its converted end.
  if (task.Counted)
    return;
  task.Counted = true;
  FCompletedKeys.push_back(std::to_string(index));
  ++FCompletedCount;
}

bool TConversionRun::Report(int index, const converter::TProgressRecord& record) {
  if (!InList(index))
    return false;
  TTask& task = Tasks[index];
  task.Started = true;
  TTaskStatus& figures = task.Figures;
  figures.Reported = true;
  figures.Progress = record;
  if (record.FramesPerSecond > 0)
    figures.FPS = record.FramesPerSecond;
  // An expected length of 0 (unknown) gives no percentage.
  if (record.TotalOutputMs > 0) {
    // The 64-bit product avoids overflow. Example: 5940 of 6000 ms gives 99, shown as 100. A
    // negative result shows as 0.
    const int64_t percent = int64_t{record.ConvertedMs} * 100 / record.TotalOutputMs;
    // The last report of a file often falls just short.
    figures.Percent = percent >= 99 ? 100 : static_cast<int>(std::max<int64_t>(percent, 0));
    if (figures.Percent == 100)
      Count100Percent(task, index);
  }
  return true;
}

bool TConversionRun::End(const converter::TTaskOutcome& outcome) {
  if (!InList(outcome.Index))
    return false;
  TTask& task = Tasks[outcome.Index];
  // Only a task's first outcome counts, so a second end for the same task leaves the ended count
  // right.
  FEndedCount += task.Outcome ? 0 : 1;
  task.Outcome = outcome;
  if (outcome.End == converter::TTaskEnd::teConverted) {
    task.Figures.Percent = 100;
    Count100Percent(task, outcome.Index);
  }
  return true;
}

TTaskStatus TConversionRun::Status(int index, int64_t inputLengthMs) const {
  TTaskStatus status;
  status.ExpectedLengthMs = inputLengthMs;
  if (!InList(index))
    return status;
  const TTask& task = Tasks[index];
  status = task.Figures;
  // The converter's expected output length wins once a report gave one; before that, the input's
  // length stands in.
  status.ExpectedLengthMs =
      task.Figures.Progress.TotalOutputMs > 0 ? task.Figures.Progress.TotalOutputMs : inputLengthMs;
  // With no outcome yet, the state stays TTaskStatus's default unless an event marked the task
  // started.
  if (!task.Outcome) {
    if (task.Started)
      status.State = TTaskState::tsRunning;
    return status;
  }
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

} // namespace app
