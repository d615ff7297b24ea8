// One kvconvert batch from its request to its exit status: the settings
// file's values under the request's, the option window's choices, the job
// list filled from the files, the run, a stop on Ctrl-C or SIGTERM, the log
// file and the summary.
#pragma once

#include "cli/batch_request.h"
#include "cli/termination_signals.h"

#include <cstdio>

namespace cli {

// Where the batch tells its progress: standard error (a terminal or not),
// and standard output for --json.
struct TBatchStreams {
  std::FILE* Out = stdout;
  std::FILE* Err = stderr;
  bool ErrIsTerminal = false;
  int TerminalWidth = 80;
};

// Returns the program's exit status. Argument errors that only the
// catalogue can tell (format, page choices) and an output folder that
// cannot be made give 2.
int RunBatch(const TBatchRequest& request, TTerminationSignals& stopSignals,
             const TBatchStreams& streams);

} // namespace cli
