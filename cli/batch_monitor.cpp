/*
 * Turns a TMainWindowModel's job list into TBatchOutput events. FilesAdded makes one TFileView per
 * row, seeds StateCounts, Totals and Running from each row's current state, and tells each given
 * path as added or rejected. Refresh then passes new log lines on and looks again at the rows
 * named. Look compares a row with its stored view and sends each change through Track, so the
 * counts change by steps instead of being recounted. Finish makes a last full pass and lists every
 * file that was not converted, with the exit status.
 */
#include "cli/batch_monitor.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace cli {
namespace {

using app::TTaskState;

// The figures of a progress report, without the state.
bool SameFigures(app::TTaskStatus a, app::TTaskStatus b) {
  // Copying the state and outcome from `b` makes == compare only the remaining figures, so a
  // change of state alone counts as the same figures.
  a.State = b.State;
  a.Outcome = b.Outcome;
  return a == b;
}

bool HasEnded(TTaskState state) {
  return state == TTaskState::tsFinished || state == TTaskState::tsFailed ||
         state == TTaskState::tsStopped;
}

} // namespace

TBatchMonitor::TBatchMonitor(app::TMainWindowModel& model, TBatchOutput& output)
    : Model(model), Output(output) {}

void TBatchMonitor::FilesAdded(const std::vector<std::string>& given) {
  GivenCount = static_cast<int>(given.size());
  Rejected = Model.RejectedFiles();
  Files.clear();
  StateCounts = {};
  Totals = {};
  Running.clear();
  for (int i = 0; i < Model.RowCount(); ++i) {
    TFileView file;
    file.Index = i;
    file.Row = Model.Row(i);
    // Counted as it stands, so that its changes can be counted from here.
    const app::TTaskStatus status = Model.TaskStatus(i);
    // Only the state is copied and the other figures keep their defaults, so the first Look finds
    // a difference and reports the real figures. Totals gets this same default view, so the Remove
    // in Track takes out exactly what was added here.
    file.Status.State = status.State;
    ++StateCounts[static_cast<std::size_t>(status.State)];
    Totals.Add(app::BatchItemOf(file.Status));
    if (status.State == TTaskState::tsRunning)
      Running.insert(i);
    Files.push_back(std::move(file));
  }
  // Told in the order the files were given, each found by its name: the
  // model refuses what is not a file before it probes the others, so its
  // lists are not in that order. A name given twice is found twice.
  std::unordered_map<std::string, std::deque<std::size_t>> rejectedAt, addedAt;
  // Each name maps to a queue of positions, and each match pops the front one. If "a.mp4" is given
  // twice, once rejected and once added, its first mention gets the rejection and its second gets
  // the row.
  for (std::size_t i = 0; i < Rejected.size(); ++i)
    rejectedAt[Rejected[i].FileName].push_back(i);
  for (std::size_t i = 0; i < Files.size(); ++i)
    addedAt[Files[i].Row.InputFileName].push_back(i);
  NotAdded.clear();
  for (const std::string& path : given) {
    if (auto found = rejectedAt.find(path); found != rejectedAt.end() && !found->second.empty()) {
      Output.Rejected(path, Rejected[found->second.front()].Reason);
      found->second.pop_front();
    } else if (auto row = addedAt.find(path); row != addedAt.end() && !row->second.empty()) {
      Output.Added(Files[row->second.front()]);
      row->second.pop_front();
    } else {
      NotAdded.push_back(path); // a stop came before its turn
    }
  }
  // A full pass reads every file's real figures once and makes the first Show.
  Refresh(true, {});
}

void TBatchMonitor::Refresh(bool every, std::vector<int> rows) {
  const std::vector<app::TLogRecord> records =
      Model.LogLines().Records(LogLinesSeen, &LogLinesSeen);
  for (const app::TLogRecord& record : records) {
    Output.LogLine(record);
    // A task's first line may be all that tells it started.
    if (record.IsEvent() && record.Index >= 0)
      rows.push_back(record.Index);
  }
  if (every) {
    for (TFileView& file : Files)
      Look(file);
  } else {
    // Sorting and then unique means a row named several times is looked at once. Indexes outside
    // Files are skipped.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int index : rows)
      if (index >= 0 && index < static_cast<int>(Files.size()))
        Look(Files[static_cast<std::size_t>(index)]);
  }
  std::vector<const TFileView*> running;
  // std::set keeps the indexes in ascending order, so the running files are shown in list order.
  for (const int index : Running)
    running.push_back(&Files[static_cast<std::size_t>(index)]);
  const TClock::time_point now = TClock::now();
  BatchProgress.Observe(Model.RunState(), now);
  Output.Show(running, Counts(), BatchProgress.StatusText(Totals, now));
}

void TBatchMonitor::Look(TFileView& file) {
  const app::TTaskStatus status = Model.TaskStatus(file.Index);
  const app::JobRow row = Model.Row(file.Index);
  if (status == file.Status && row == file.Row)
    return;
  const TTaskState before = file.Status.State;
  const bool reported = !SameFigures(status, file.Status);
  // Track must run while file.Status still holds the old status, because it subtracts the old
  // state and figures.
  Track(file, status);
  file.Status = status;
  file.Row = row; // the name the result really took, once it ended
  // Once a file has ended, later changes are stored but no event is told.
  if (HasEnded(before))
    return;
  // A short file may start and end between two looks.
  if (before == TTaskState::tsWaiting && status.State != TTaskState::tsWaiting &&
      status.State != TTaskState::tsNotStarted) {
    file.StartedAt = TClock::now();
    file.StartedAtMs = status.Progress.ConvertedMs;
    Output.Started(file);
  }
  if (status.State == TTaskState::tsRunning) {
    // A change of state alone tells no progress.
    if (reported)
      Output.Progress(file);
  } else if (HasEnded(status.State)) {
    Output.Ended(file);
  }
}

void TBatchMonitor::Track(const TFileView& file, const app::TTaskStatus& status) {
  --StateCounts[static_cast<std::size_t>(file.Status.State)];
  ++StateCounts[static_cast<std::size_t>(status.State)];
  Totals.Remove(app::BatchItemOf(file.Status));
  Totals.Add(app::BatchItemOf(status));
  if (status.State == TTaskState::tsRunning)
    Running.insert(file.Index);
  else
    Running.erase(file.Index);
}

TBatchCounts TBatchMonitor::Counts() const {
  auto count = [this](TTaskState state) { return StateCounts[static_cast<std::size_t>(state)]; };
  TBatchCounts counts;
  counts.Files = GivenCount;
  // Files refused when they were added count as failed as well.
  counts.Failed = static_cast<int>(Rejected.size()) + count(TTaskState::tsFailed);
  counts.Converted = count(TTaskState::tsFinished);
  counts.Stopped = count(TTaskState::tsStopped);
  counts.Running = count(TTaskState::tsRunning);
  counts.Waiting = count(TTaskState::tsWaiting);
  counts.NotStarted = count(TTaskState::tsNotStarted);
  return counts;
}

int TBatchMonitor::Finish(bool interrupted, bool extraFailure) {
  Refresh(true, {});
  TBatchCounts counts = Counts();
  // At the end, files still waiting will never run, so they are counted as not started.
  counts.NotStarted += counts.Waiting;
  counts.Waiting = 0;
  std::vector<TBatchOutput::TUnconverted> unconverted;
  for (const app::TRejectedFile& file : Rejected)
    unconverted.push_back({file.FileName, "failed", file.Reason, ""});
  for (const TFileView& file : Files)
    switch (file.Status.State) {
    case TTaskState::tsFailed:
      unconverted.push_back({file.Row.InputFileName, "failed", file.Status.Outcome->Reason, ""});
      break;
    case TTaskState::tsStopped:
      unconverted.push_back({file.Row.InputFileName, "stopped", "",
                             file.Status.Outcome->OutputFileName});
      break;
    case TTaskState::tsNotStarted:
    case TTaskState::tsWaiting:
    // A file that still shows as running after the last pass is listed as not started.
    case TTaskState::tsRunning:
      unconverted.push_back({file.Row.InputFileName, "not started", "", ""});
      break;
    case TTaskState::tsFinished:
      break;
    }
  for (const std::string& path : NotAdded)
    unconverted.push_back({path, "not started", "", ""});
  counts.NotStarted += static_cast<int>(NotAdded.size());
  // An interruption wins over a failure. An empty list fails too: when every given file was
  // rejected, the result is 1.
  int status = kExitConverted;
  if (interrupted)
    status = kExitInterrupted;
  else if (!unconverted.empty() || extraFailure || Files.empty())
    status = kExitFailed;
  Output.BatchEnded(unconverted, counts, status);
  return status;
}

} // namespace cli
