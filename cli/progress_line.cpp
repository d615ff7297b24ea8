/*
 * Builds a running file's line. ProgressLine gathers the figures into rest, then Fitted cuts the
 * escaped file name so that rest stays whole within the width. TimeLeftText extrapolates from the
 * wall time against the time converted since the file started.
 */
#include "cli/progress_line.h"

#include "cli/terminal_text.h"
#include "platform/file_identity.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace cli {
namespace {

constexpr int kBarWidth = 20;

std::string Bar(int percent) {
  // Integer steps: 42% gives 42*20/100 = 8 '#' and 12 '-'. Values outside 0..100 are clamped.
  const int filled = std::clamp(percent, 0, 100) * kBarWidth / 100;
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "]";
}

} // namespace

std::string MegabytesText(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

std::string ClockText(int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

std::string Fitted(const std::string& name, const std::string& rest, int width) {
  // Width 40 with a 30-column rest gives room 9, so a 20-character name becomes its first 6
  // characters plus "...".
  const int room = width - 1 - static_cast<int>(rest.size()); // the last column stays free
  if (room >= static_cast<int>(name.size()))
    return name + rest;
  if (room > 3)
    return name.substr(0, static_cast<std::size_t>(room - 3)) + "..." + rest;
  // When room is 3 or less, the joined text is cut at width - 1, so rest may lose its end too. A
  // width below 1 gives an empty line.
  return (name + rest).substr(0, static_cast<std::size_t>(std::max(width - 1, 0)));
}

std::string TimeLeftText(const TFileView& file, TClock::time_point now) {
  const app::TTaskStatus& status = file.Status;
  const int convertedMs = status.Progress.ConvertedMs - file.StartedAtMs;
  if (!file.StartedAt || convertedMs <= 0 || status.Progress.TotalOutputMs <= 0)
    return {};
  const double elapsedMs = std::chrono::duration<double, std::milli>(now - *file.StartedAt).count();
  // Elapsed time is scaled by remaining over converted. 60 s elapsed for 30 s converted, with 90 s
  // remaining, gives 180 s, shown as "0:03:00".
  const double leftMs = elapsedMs *
                        std::max(status.Progress.TotalOutputMs - status.Progress.ConvertedMs, 0) /
                        convertedMs;
  return ClockText(static_cast<int64_t>(leftMs / 1000 + 0.5));
}

std::string ProgressLine(const TFileView& file, TClock::time_point now, bool bar, int width) {
  const app::TTaskStatus& status = file.Status;
  std::string rest = "  ";
  if (bar)
    rest += Bar(status.Percent) + " ";
  const std::string percent = status.Percent >= 0 ? std::to_string(status.Percent) + "%" : "";
  // Right-aligns the percentage in four columns, so "7%" becomes "  7%"; an unknown percent leaves
  // four spaces.
  rest += std::string(percent.size() < 4 ? 4 - percent.size() : 0, ' ') + percent;
  if (status.FPS > 0)
    rest += "  " + std::to_string(status.FPS) + " fps";
  rest += "  " + ClockText(status.Progress.ConvertedMs / 1000) + "  " +
          MegabytesText(status.Progress.WrittenBytes);
  if (const std::string left = TimeLeftText(file, now); !left.empty())
    rest += "  " + left + " left";
  return Fitted(TerminalSafe(platform::LeafOf(file.Row.InputFileName), TLineBreaks::lbEscaped),
                rest, width);
}

} // namespace cli
