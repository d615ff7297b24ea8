// How each row of the job list stands, in words a user reads beside its
// icon, and the message that names the files an Add could not take. The
// desktop's job list shows them; the words are made from the model's task
// status (the converter's outcome record once a task has ended).
#pragma once

#include "app/job_row.h"
#include "app/rejected_file.h"

#include <string>
#include <vector>

namespace app {

enum class TRowState { rsQueued, rsConverting, rsPaused, rsConverted, rsStopped, rsFailed };

struct TRowStatus {
  TRowState State = TRowState::rsQueued;
  // "Queued", "Converting", "Paused", "Converted", "Stopped (partial file
  // kept)", "Stopped", "Not started" (a stop came first), "Failed: " and the
  // reason.
  std::string Text;
};

// A row's status from its task's and the run's.
TRowStatus RowStatus(const TTaskStatus& task, TRunState run);

// One message for the files an Add could not take, each with its reason;
// empty when there are none.
std::string RejectedFilesMessage(const std::vector<TRejectedFile>& rejected);

} // namespace app
