#include "app/adding_progress.h"

namespace app {

namespace {

// Thousands grouped with commas, as the rest of the window's English texts.
std::string Grouped(int value) {
  std::string digits = std::to_string(value < 0 ? 0 : value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  return digits;
}

} // namespace

std::string AddingProgressText(const TAddingProgress& progress) {
  return "Adding " + Grouped(progress.Done) + " of " + Grouped(progress.Total) +
         (progress.Total == 1 ? " file…" : " files…");
}

} // namespace app
