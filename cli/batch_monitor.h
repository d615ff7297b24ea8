// TBatchMonitor: reads the main window's model after each change and turns
// what changed into the batch's output events (batch_output.h): new log
// lines, files that started, progressed or ended. It keeps what it last
// saw of each file, so each event is told once. Main thread only.
#pragma once

#include "app/batch_progress.h"
#include "app/main_window_model.h"
#include "cli/batch_output.h"

#include <cstddef>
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
  void Refresh();
  // Tells the end of the batch and returns the exit status: 130 after a
  // stop request, 1 when a file was not converted (or `extraFailure`, such
  // as a log file that could not be written), else 0.
  int Finish(bool interrupted, bool extraFailure);

private:
  TBatchCounts Counts() const;

  app::TMainWindowModel& Model;
  TBatchOutput& Output;
  int GivenCount = 0;
  std::vector<app::TRejectedFile> Rejected;
  std::vector<std::string> NotAdded; // given, neither refused nor added
  std::vector<TFileView> Files;
  std::size_t LogLinesSeen = 0;
  app::TBatchProgress BatchProgress;
};

} // namespace cli
