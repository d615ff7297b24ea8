#include "cli/batch_monitor.h"

#include <filesystem>
#include <system_error>

namespace cli {
namespace {

using app::TTaskState;

// The figures of a progress report, without the state.
bool SameFigures(app::TTaskStatus a, app::TTaskStatus b) {
  a.State = b.State;
  a.Reason = b.Reason;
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
  for (int i = 0; i < Model.RowCount(); ++i) {
    TFileView file;
    file.Index = i;
    file.Input = Model.REDAR().Session(i).InputFileName;
    file.Row = Model.Row(i);
    file.Output = file.Row.SubItems[app::jcOutputFolder] + file.Row.SubItems[app::jcOutput];
    Files.push_back(std::move(file));
  }
  // Told in the order the files were given: both lists keep it.
  std::size_t rejected = 0, added = 0;
  for (const std::string& path : given) {
    if (rejected < Rejected.size() && Rejected[rejected].FileName == path) {
      Output.Rejected(path, Rejected[rejected++].Reason);
    } else if (added < Files.size() && Files[added].Input == path) {
      Output.Added(Files[added++]);
    }
  }
  Refresh();
}

void TBatchMonitor::Refresh() {
  const std::vector<std::string> lines = Model.LogLines().Lines(LogLinesSeen);
  LogLinesSeen += lines.size();
  for (const std::string& line : lines)
    Output.LogLine(line);

  std::vector<const TFileView*> running;
  for (TFileView& file : Files) {
    const app::TTaskStatus status = Model.TaskStatus(file.Index);
    const app::JobRow row = Model.Row(file.Index);
    const TTaskState before = file.Status.State;
    const bool changed = status != file.Status || row != file.Row;
    const bool reported = !SameFigures(status, file.Status);
    file.Status = status;
    file.Row = row;
    if (HasEnded(before) || !changed) {
      if (status.State == TTaskState::tsRunning)
        running.push_back(&file);
      continue;
    }
    // A short file may start and end between two looks.
    if (before == TTaskState::tsWaiting && status.State != TTaskState::tsWaiting) {
      file.StartedAt = TClock::now();
      file.StartedAtMs = status.CurrentDurationMs;
      Output.Started(file);
    }
    if (status.State == TTaskState::tsRunning) {
      if (reported)
        Output.Progress(file);
      running.push_back(&file);
    } else if (HasEnded(status.State)) {
      Output.Ended(file);
    }
  }
  const TClock::time_point now = TClock::now();
  BatchProgress.Observe(Model.RunState(), now);
  Output.Show(running, Counts(), BatchProgress.StatusText(Model.Rows(), now));
}

TBatchCounts TBatchMonitor::Counts() const {
  TBatchCounts counts;
  counts.Files = GivenCount;
  counts.Failed = static_cast<int>(Rejected.size());
  for (const TFileView& file : Files)
    switch (file.Status.State) {
    case TTaskState::tsFinished:
      ++counts.Converted;
      break;
    case TTaskState::tsFailed:
      ++counts.Failed;
      break;
    case TTaskState::tsStopped:
      ++counts.Stopped;
      break;
    case TTaskState::tsRunning:
      ++counts.Running;
      break;
    case TTaskState::tsWaiting:
      ++counts.Waiting;
      break;
    }
  return counts;
}

int TBatchMonitor::Finish(bool interrupted, bool extraFailure) {
  Refresh();
  TBatchCounts counts = Counts();
  counts.NotStarted = counts.Waiting;
  counts.Waiting = 0;
  std::vector<TBatchOutput::TUnconverted> unconverted;
  for (const app::TRejectedFile& file : Rejected)
    unconverted.push_back({file.FileName, "failed", file.Reason, ""});
  for (const TFileView& file : Files)
    switch (file.Status.State) {
    case TTaskState::tsFailed:
      unconverted.push_back({file.Input, "failed", file.Status.Reason, ""});
      break;
    case TTaskState::tsStopped: {
      std::error_code error;
      const bool kept = std::filesystem::exists(file.Output, error);
      unconverted.push_back({file.Input, "stopped", "", kept ? file.Output : ""});
      break;
    }
    case TTaskState::tsWaiting:
    case TTaskState::tsRunning:
      unconverted.push_back({file.Input, "not started", "", ""});
      break;
    case TTaskState::tsFinished:
      break;
    }
  int status = kExitConverted;
  if (interrupted)
    status = kExitInterrupted;
  else if (!unconverted.empty() || extraFailure || Files.empty())
    status = kExitFailed;
  Output.BatchEnded(unconverted, counts, status);
  return status;
}

} // namespace cli
