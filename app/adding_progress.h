// How far the files of an Add have come, and the words a window shows for
// it while the files are being added.
#pragma once

#include <string>

namespace app {

// Done of Total files were added or refused.
struct TAddingProgress {
  int Done = 0;
  int Total = 0;
  bool operator==(const TAddingProgress&) const = default;
};

// "Adding 1,234 of 10,000 files…"
std::string AddingProgressText(const TAddingProgress& progress);

} // namespace app
