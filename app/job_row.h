// JobRow: one row of the job list, as texts ready to show. Row i belongs to
// task i of the converter. The helpers make the row's texts from the
// numbers behind them; they are the one place those formats live.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace app {

// Sub-items, counted from 0 after the caption (the input file name).
enum TJobColumn : int {
  jcTotalTime = 0,    // input duration, "125sec."
  jcFileSize = 1,     // input size, "%8.2f MB"
  jcOutput = 2,       // output file name without its folder
  jcProgress = 3,     // "57%"
  jcFPS = 4,          // frames per second
  jcDurationTime = 5, // converted time, "12sec."
  jcOutputSize = 6,   // output size so far, "%8.2f MB"
  jcOutputFolder = 7, // folder of the output, with its separator; never shown
  jcSubItemCount = 8
};

// The icon of a row: none while it waits, "converting" from its first
// progress report on.
inline constexpr int kNoIcon = -1;
inline constexpr int kConvertingIcon = 0;

struct JobRow {
  std::string Caption; // the input file name without its folder
  std::array<std::string, jcSubItemCount> SubItems;
  bool Checked = false;
  int ImageIndex = kNoIcon;
  // The number behind the Progress text; -1 before the first percentage.
  int Percent = -1;

  bool operator==(const JobRow&) const = default;
};

// Whole seconds and "sec.", no blank between: 125 -> "125sec.".
std::string SecondsText(int64_t seconds);
// An input's container duration in microseconds as whole seconds
// (truncated); "unknown" for a container that does not know its duration.
std::string DurationText(int64_t microseconds);
// Bytes as "%8.2f MB" of bytes / 1,048,576 with the given decimal separator
// (1,572,864 -> "    1.50 MB").
std::string MegabytesText(int64_t bytes, char decimalSeparator);
// "57%".
std::string PercentText(int64_t percent);

// The decimal separator of the user's locale (from the environment, as the
// desktop shows numbers); '.' when the locale cannot be read.
char UserDecimalSeparator();

} // namespace app
