// The desktop's texts for a job row: the input's length and size, the
// output's name, the progress, fps, converted time and size, made from the
// model's numbers in the forms the job list has always shown ("125sec.",
// "    1.50 MB", "57%").
#pragma once

#include "app/job_row.h"

#include <cstdint>
#include <string>

namespace ui {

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

// The job list's columns after the input's name.
enum class TJobText { jtTotalTime, jtFileSize, jtOutput, jtProgress, jtFPS, jtDurationTime,
                      jtOutputSize };

// The text of one column of a row: the input's figures from the row, the
// run's from its task (empty until the first report, the fps kept from the
// last report that had one).
std::string JobRowText(TJobText column, const app::JobRow& row, const app::TTaskStatus& task,
                       char decimalSeparator);

// The number a figure column shows, for ordering rows by it: the figure in
// its own unit (microseconds, bytes, percent, frames per second,
// milliseconds), so "4sec." comes before "60sec." and "    0.18 MB" before
// "    1.20 MB"; -1, below every figure, where the text is empty or
// "unknown". Not for jtOutput, which is a name.
int64_t JobRowFigure(TJobText column, const app::JobRow& row, const app::TTaskStatus& task);

} // namespace ui
