// TTaskOutcome: how one task's run ended, as every listener gets it (the
// converter's OnTaskEnd event). A view makes its own words from it; the
// reason is the session's own error text, so no view has to guess it from
// the log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace converter {

enum class TTaskEnd {
  teConverted,  // reached the end of its input or a limit; its output is in place
  teFailed,     // an error ended it; Reason says which
  teStopped,    // a stop ended it; Output names the file when what was converted is kept
  teNotStarted, // the run was stopped (or the task refused to start) before its turn
};

struct TTaskOutcome {
  int Index = -1; // the task's index when it ended
  TTaskEnd End = TTaskEnd::teNotStarted;
  // A failed task: why, without the input's name (every view shows the
  // reason beside the file it belongs to). Empty for the other ends.
  std::string Reason;
  // The output file the run left in place (converted, or stopped after
  // writing); empty when it left none.
  std::string OutputFileName;
  int64_t WrittenBytes = 0; // the size of that output; 0 without one

  bool operator==(const TTaskOutcome&) const = default;
};

using TTaskEndEvent = std::function<void(const TTaskOutcome& AOutcome)>;

// The reason of a failure told about `fileName`: the error text without a
// leading "fileName: ", which the view shows already. A text that does not
// begin so is kept whole; an empty text becomes kUnfinishedReason.
std::string ReasonAbout(const std::string& fileName, const std::string& errorText);

// A task that ended unfinished without an error text.
inline constexpr char kUnfinishedReason[] = "The conversion did not finish.";

} // namespace converter
