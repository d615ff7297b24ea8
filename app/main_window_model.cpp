/*
 * Connects the converter's events to the model and answers the view's state queries. Each query
 * holds StateLock only long enough to copy rows or run figures, so any thread gets a consistent
 * snapshot. CanStart and TaskStatus ask the converter either before taking StateLock or after
 * releasing it, so no converter call is made under that lock.
 */
#include "app/main_window_model.h"

#include "platform/open_file_limit.h"

#include <algorithm>

namespace app {

TMainWindowModel::TMainWindowModel(TMainWindowView& view, platform::Scheduler& mainThread,
                                   std::string programFolder, const TMyRegistryInfo& settings)
    : View(view), MainThread(mainThread), ProgramFolder(std::move(programFolder)),
      Settings(settings), FLog(ProgramFolder, [this] { View.LogLineAdded(); }),
      FREDAR(mainThread) {
  // A list of a thousand files and its runs need more descriptors than the
  // usual soft limit; the model is made at start-up by both front ends.
  platform::RaiseOpenFileLimit();
  // Each converter callback goes to the model's handler for the same event and may run on a worker
  // thread.
  FREDAR.SetOnLog([this](int index, converter::TLogLevel level, std::string msg) {
    REDARLog(index, level, msg);
  });
  FREDAR.SetOnTaskProgress([this](int index, const converter::TProgressRecord& record) {
    REDARTaskProgress(index, record);
  });
  FREDAR.SetOnTerminate([this](int index, bool finished) { REDARTerminate(index, finished); });
  FREDAR.SetOnTaskEnd([this](const converter::TTaskOutcome& outcome) { REDARTaskEnd(outcome); });
}

TMainWindowModel::~TMainWindowModel() {
  // The destructor body runs before any member is destroyed, so the probing workers stop while
  // FREDAR, the first member destroyed, still exists.
  FAdd.EndProbing(); // its workers probe with the converter
}

converter::TLogLevel TMainWindowModel::LogLevelSetting() const {
  return Settings.LogLevel;
}

int TMainWindowModel::RowCount() const {
  std::lock_guard lock(StateLock);
  return FRows.Count();
}

JobRow TMainWindowModel::Row(int index) const {
  std::lock_guard lock(StateLock);
  // An index outside the list gives a default row instead of failing.
  return FRows.InList(index) ? FRows[index] : JobRow();
}

std::vector<JobRow> TMainWindowModel::Rows() const {
  std::lock_guard lock(StateLock);
  return FRows.All();
}

bool TMainWindowModel::SelectAllChecked() const {
  std::lock_guard lock(StateLock);
  return FRows.SelectAllChecked();
}

int TMainWindowModel::SelectedRow() const {
  std::lock_guard lock(StateLock);
  return FRows.SelectedRow();
}

TRunState TMainWindowModel::RunState() const {
  std::lock_guard lock(StateLock);
  return FRun.State();
}

int TMainWindowModel::StartButtonTag() const {
  std::lock_guard lock(StateLock);
  return FRun.StartTag();
}

bool TMainWindowModel::CanStart() const {
  // This is read before locking because converter calls are never made under StateLock.
  const bool tasksEnding = FREDAR.BusyTaskCount() > 0;
  std::lock_guard lock(StateLock);
  if (FRows.Empty() || FRun.State() == TRunState::rsRunning || FAdd.Adding())
    return false;
  // A paused run can always resume. A new run also needs no stopped task still ending and at least
  // one row not yet converted. For example, an idle list of two rows with one converted gives
  // true.
  return FRun.State() == TRunState::rsPaused || (!tasksEnding && !FRun.EveryConverted());
}

bool TMainWindowModel::StartVisible() const {
  return RunState() != TRunState::rsRunning;
}

int TMainWindowModel::CompletedCount() const {
  std::lock_guard lock(StateLock);
  return FRun.CompletedCount();
}

TTaskStatus TMainWindowModel::TaskStatus(int index) const {
  TTaskStatus status;
  {
    std::lock_guard lock(StateLock);
    // An unknown index gives the default status. The duration is divided by 1000, and a negative
    // one becomes 0: 90,500,000 gives 90,500, and -1 gives 0.
    if (!FRows.InList(index))
      return status;
    // Before the first report the input's own length stands in.
    status = FRun.Status(index, std::max<int64_t>(FRows[index].InputDurationUs / 1000, 0));
  }
  // Between its start and its first event a task is known only to the
  // converter.
  if (status.State == TTaskState::tsWaiting && index < FREDAR.TaskCount() &&
      FREDAR.Session(index).Running())
    status.State = TTaskState::tsRunning;
  return status;
}
std::vector<std::string> TMainWindowModel::CompletedKeys() const {
  std::lock_guard lock(StateLock);
  return FRun.CompletedKeys();
}

} // namespace app
