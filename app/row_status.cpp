/*
 * Turns a task's state, together with the run's, into the status and words a job list row shows,
 * and joins an Add's rejected files into one message for the user.
 */
#include "app/row_status.h"

#include <filesystem>

namespace app {

TRowStatus RowStatus(const TTaskStatus& task, TRunState run) {
  switch (task.State) {
  case TTaskState::tsRunning:
    // A running task shows as paused only while the whole run is paused; the task's own state
    // stays tsRunning.
    return run == TRunState::rsPaused ? TRowStatus{TRowState::rsPaused, "Paused"}
                                      : TRowStatus{TRowState::rsConverting, "Converting"};
  case TTaskState::tsFinished:
    return {TRowState::rsConverted, "Converted"};
  case TTaskState::tsStopped:
    // What was converted before the stop stays, under the output's name.
    return {TRowState::rsStopped, task.Outcome && !task.Outcome->OutputFileName.empty()
                                      ? "Stopped (partial file kept)"
                                      : "Stopped"};
  case TTaskState::tsFailed: {
    const std::string reason = task.Outcome && !task.Outcome->Reason.empty()
                                   ? task.Outcome->Reason
                                   : converter::kUnfinishedReason;
    return {TRowState::rsFailed, "Failed: " + reason};
  }
  case TTaskState::tsNotStarted:
    // A stop came before its turn; a task runs once, so it needs adding again.
    return {TRowState::rsQueued, "Not started"};
  case TTaskState::tsWaiting:
    break;
  }
  // tsWaiting breaks out of the switch to this shared "Queued" return.
  return {TRowState::rsQueued, "Queued"};
}

std::string RejectedFilesMessage(const std::vector<TRejectedFile>& rejected) {
  if (rejected.empty()) {
    return {};
  }
  // One file gives "This file could not be added:", three give "3 files could not be added:". Each
  // line then names the file's leaf, not its path, and every line ends in CRLF.
  std::string text = rejected.size() == 1
                         ? std::string("This file could not be added:\r\n")
                         : std::to_string(rejected.size()) + " files could not be added:\r\n";
  for (const TRejectedFile& file : rejected) {
    text += std::filesystem::path(file.FileName).filename().string() + ": " + file.Reason + "\r\n";
  }
  return text;
}

} // namespace app
