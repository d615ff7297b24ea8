/*
 * Turns a row's numbers and its task's numbers into the job list's texts, and into plain numbers
 * to order rows by. JobRowText picks a formatter for each column. JobRowFigure gives the same
 * value in its own unit, or -1 where the text would be empty or "unknown". The decimal separator
 * is passed in; TJobTableModel reads it once through UserDecimalSeparator.
 */
#include "ui/job_row_texts.h"

#include "platform/file_identity.h"

#include <algorithm>
#include <charconv>
#include <locale>
#include <stdexcept>

namespace ui {

std::string SecondsText(int64_t seconds) {
  return std::to_string(seconds) + "sec.";
}

std::string DurationText(int64_t microseconds) {
  // The library marks an unknown duration with the most negative number; as
  // seconds that would read "-9223372036854sec.".
  if (microseconds < 0)
    return "unknown";
  // Integer division truncates: 125,900,000 microseconds gives 125, shown as "125sec.".
  return SecondsText(microseconds / 1000000);
}

std::string MegabytesText(int64_t bytes, char decimalSeparator) {
  // Formatted without the process locale, so the text depends only on the
  // separator asked for.
  char number[64];
  const auto [end, error] =
      std::to_chars(number, number + sizeof number, static_cast<double>(bytes) / 1048576.0,
                    std::chars_format::fixed, 2);
  std::string text = error == std::errc{} ? std::string(number, end) : std::string("?");
  for (char& c : text)
    if (c == '.')
      c = decimalSeparator;
  // This pads on the left to eight characters, as %8.2f would: "1.50" becomes "    1.50", while a
  // longer number such as "12345.67" keeps its own width.
  if (text.size() < 8)
    text.insert(0, 8 - text.size(), ' ');
  return text + " MB";
}

std::string PercentText(int64_t percent) {
  return std::to_string(percent) + "%";
}

char UserDecimalSeparator() {
  try {
    // std::locale("") is the environment's locale; its numpunct facet gives ',' under a German
    // locale, for example.
    return std::use_facet<std::numpunct<char>>(std::locale("")).decimal_point();
  } catch (const std::runtime_error&) {
    return '.'; // the environment names a locale that is not installed
  }
}

std::string JobRowText(TJobText column, const app::JobRow& row, const app::TTaskStatus& task,
                       char decimalSeparator) {
  switch (column) {
  case TJobText::jtTotalTime:
    return DurationText(row.InputDurationUs);
  case TJobText::jtFileSize:
    return MegabytesText(row.InputSizeBytes, decimalSeparator);
  case TJobText::jtOutput:
    return platform::LeafOf(row.OutputFileName);
  case TJobText::jtProgress:
    // A negative Percent means nothing has been reported yet, so the cell stays empty.
    return task.Percent >= 0 ? PercentText(task.Percent) : std::string();
  case TJobText::jtFPS:
    // A rate of zero shows an empty cell, not "0".
    return task.FPS > 0 ? std::to_string(task.FPS) : std::string();
  case TJobText::jtDurationTime:
    return task.Reported ? SecondsText(task.Progress.ConvertedMs / 1000) : std::string();
  case TJobText::jtOutputSize:
    return task.Reported ? MegabytesText(task.Progress.WrittenBytes, decimalSeparator) : std::string();
  }
  return {};
}

int64_t JobRowFigure(TJobText column, const app::JobRow& row, const app::TTaskStatus& task) {
  constexpr int64_t kNone = -1;
  switch (column) {
  case TJobText::jtTotalTime:
    // The library's large negative mark for an unknown duration is clamped to -1, so such rows
    // sort before every known length.
    return std::max(row.InputDurationUs, kNone);
  case TJobText::jtFileSize:
    return row.InputSizeBytes;
  case TJobText::jtOutput:
    break;
  case TJobText::jtProgress:
    return std::max<int64_t>(task.Percent, kNone);
  case TJobText::jtFPS:
    return task.FPS > 0 ? task.FPS : kNone;
  case TJobText::jtDurationTime:
    return task.Reported ? task.Progress.ConvertedMs : kNone;
  case TJobText::jtOutputSize:
    return task.Reported ? task.Progress.WrittenBytes : kNone;
  }
  return kNone;
}

} // namespace ui
