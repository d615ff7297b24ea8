// What a batch tells its user, event by event: the files added (or not,
// and why), each file's start, progress and end, the log lines and the
// program's messages, and the end of the batch. The console output draws
// it for a person, the JSON output writes it for a script; both get the
// same calls, on the main thread only.
#pragma once

#include "app/job_row.h"
#include "app/main_window_model.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace cli {

using TClock = std::chrono::steady_clock;

// One file of the list as the batch last saw it.
struct TFileView {
  int Index = -1;
  app::JobRow Row; // its input as given, its output's path
  app::TTaskStatus Status;
  std::optional<TClock::time_point> StartedAt; // when the batch saw it start
  int StartedAtMs = 0;                         // its converted time then
};

struct TBatchCounts {
  int Files = 0; // given on the command line
  int Converted = 0, Failed = 0, Stopped = 0, NotStarted = 0, Running = 0, Waiting = 0;
};

class TBatchOutput {
public:
  virtual ~TBatchOutput() = default;

  virtual void Added(const TFileView& file) = 0;
  // A file that got no place in the list.
  virtual void Rejected(const std::string& file, const std::string& reason) = 0;
  virtual void Started(const TFileView& file) = 0;
  virtual void Progress(const TFileView& file) = 0;
  // The file's run ended; its Status.State says how.
  virtual void Ended(const TFileView& file) = 0;
  virtual void LogLine(const app::TLogRecord& record) = 0;
  // A message the program shows (the end of a run and the like).
  virtual void Message(const std::string& text) = 0;
  // After each round of events: the files that run now, the counts and the
  // desktop's status line for the batch ("Converting: 40% of the batch...").
  virtual void Show(const std::vector<const TFileView*>& running, const TBatchCounts& counts,
                    const std::string& batchStatus) = 0;
  // The last call: the files that were not converted (failed, stopped, not
  // started, and those given that got no place in the list) and the status
  // the program ends with.
  struct TUnconverted {
    std::string File;
    std::string Outcome; // "failed", "stopped", "not started"
    std::string Reason;
    std::string Output; // the closed output of a stopped file, if it has one
  };
  virtual void BatchEnded(const std::vector<TUnconverted>& unconverted, const TBatchCounts& counts,
                          int exitStatus) = 0;
};

} // namespace cli
