// TBatchMonitor: reads the main window's model after each change and turns
// what changed into the batch's output events (batch_output.h): new log
// lines, files that started, progressed or ended. It keeps what it last
// saw of each file, so each event is told once, and reads only the files
// the change concerns: a batch of 100,000 files costs what one of ten does
// at each change, and its counts and batch figures are kept up to date as
// files change. Main thread only.
#pragma once

#include "app/batch_progress.h"
#include "app/main_window_model.h"
#include "cli/batch_output.h"

#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace cli {

// The exit statuses of the program.
inline constexpr int kExitConverted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitWrongArguments = 2;
inline constexpr int kExitInterrupted = 130;

class TBatchMonitor {
public:
  TBatchMonitor(app::TMainWindowModel& model, TBatchOutput& output);

  // After the files given were added: each added or rejected, in order.
  void FilesAdded(const std::vector<std::string>& given);
  // After a change of the model: `every` file may have changed (the list
  // or the run did), else those of `rows` (a row may come more than once)
  // and those the new log lines name.
  void Refresh(bool every, std::vector<int> rows);
  // Tells the end of the batch and returns the exit status: 130 after a
  // stop request, 1 when a file was not converted (or `extraFailure`, such
  // as a log file that could not be written), else 0.
  int Finish(bool interrupted, bool extraFailure);

private:
  // Reads the file's row and task again and tells what changed.
  void Look(TFileView& file);
  // The file's state and figures are now `status`: the counts and the
  // batch's figures follow.
  void Track(const TFileView& file, const app::TTaskStatus& status);
  TBatchCounts Counts() const;

  app::TMainWindowModel& Model;
  TBatchOutput& Output;
  int GivenCount = 0;
  std::vector<app::TRejectedFile> Rejected;
  std::vector<std::string> NotAdded; // given, neither refused nor added
  std::vector<TFileView> Files;
  std::size_t LogLinesSeen = 0;
  app::TBatchProgress BatchProgress;
  // What Files hold, kept as they change.
  std::array<int, 6> StateCounts{}; // by app::TTaskState
  app::TBatchTotals Totals;
  std::set<int> Running; // the files now running, by index
};

} // namespace cli
