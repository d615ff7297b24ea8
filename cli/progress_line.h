// The console's figures as text: a running file's progress line, its time
// left, sizes in megabytes, times as a clock, and lines cut to a terminal's
// width.
#pragma once

#include "cli/batch_output.h"

#include <cstdint>
#include <string>

namespace cli {

// "12.34 MB".
std::string MegabytesText(int64_t bytes);
// "h:mm:ss".
std::string ClockText(int64_t seconds);
// `name` + `rest` within `width` columns (the last one left free), the name
// cut first.
std::string Fitted(const std::string& name, const std::string& rest, int width);

// The text of a running file's line: name, bar (on a terminal), percentage,
// fps, converted time, size and time left, within `width` columns.
std::string ProgressLine(const TFileView& file, TClock::time_point now, bool bar, int width);
// The time left of a running file, from its speed so far; empty while it
// cannot be told.
std::string TimeLeftText(const TFileView& file, TClock::time_point now);

} // namespace cli
