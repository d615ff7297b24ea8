#include "cli/console_output.h"

#include "cli/terminal_text.h"
#include "platform/file_identity.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace cli {
namespace {

using app::TTaskState;
using namespace std::chrono_literals;

// Plain lines come at most this often; a terminal is redrawn at most this often.
constexpr auto kPlainInterval = 1s;
constexpr auto kRedrawInterval = 100ms;
constexpr int kBarWidth = 20;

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

std::string Bar(int percent) {
  const int filled = std::clamp(percent, 0, 100) * kBarWidth / 100;
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "]";
}

// Cuts a line to the width, by the file name first.
std::string Fitted(const std::string& name, const std::string& rest, int width) {
  const int room = width - 1 - static_cast<int>(rest.size()); // the last column stays free
  if (room >= static_cast<int>(name.size()))
    return name + rest;
  if (room > 3)
    return name.substr(0, static_cast<std::size_t>(room - 3)) + "..." + rest;
  return (name + rest).substr(0, static_cast<std::size_t>(std::max(width - 1, 0)));
}

std::string OneLine(std::string text) {
  std::erase(text, '\r');
  return text;
}

} // namespace

std::string TimeLeftText(const TFileView& file, TClock::time_point now) {
  const app::TTaskStatus& status = file.Status;
  const int convertedMs = status.Progress.ConvertedMs - file.StartedAtMs;
  if (!file.StartedAt || convertedMs <= 0 || status.Progress.TotalOutputMs <= 0)
    return {};
  const double elapsedMs = std::chrono::duration<double, std::milli>(now - *file.StartedAt).count();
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

TConsoleOutput::TConsoleOutput(std::FILE* out, TConsoleKind kind, int width)
    : Out(out), Kind(kind), Width(std::max(width, 20)) {}

void TConsoleOutput::Added(const TFileView& file) {
  Say("Adding " + file.Row.InputFileName + " -> " + file.Row.OutputFileName);
}

void TConsoleOutput::Rejected(const std::string& file, const std::string& reason) {
  Say("Cannot convert " + file + ": " + reason);
}

void TConsoleOutput::Started(const TFileView& file) {
  if (Kind == TConsoleKind::ckPlain)
    Say("Started " + file.Row.InputFileName);
}

void TConsoleOutput::Ended(const TFileView& file) {
  switch (file.Status.State) {
  case TTaskState::tsFinished:
    Say("Converted " + file.Row.InputFileName + " -> " + file.Row.OutputFileName + " (" +
        MegabytesText(file.Status.Outcome->WrittenBytes) + ")");
    break;
  case TTaskState::tsFailed:
    Say("Failed " + file.Row.InputFileName + ": " + file.Status.Outcome->Reason);
    break;
  case TTaskState::tsStopped:
    Say("Stopped " + file.Row.InputFileName + " at " +
        ClockText(file.Status.Progress.ConvertedMs / 1000));
    break;
  case TTaskState::tsWaiting:
  case TTaskState::tsRunning:
  case TTaskState::tsNotStarted:
    break;
  }
}

void TConsoleOutput::Message(const std::string& text) {
  Say(OneLine(text));
}

void TConsoleOutput::Show(const std::vector<const TFileView*>& running, const TBatchCounts& counts,
                          const std::string& batchStatus) {
  const TClock::time_point now = TClock::now();
  const bool terminal = Kind == TConsoleKind::ckTerminal;
  if (now - LastShown < (terminal ? TClock::duration(kRedrawInterval) : kPlainInterval))
    return;
  std::string block;
  for (const TFileView* file : running)
    if (terminal || file->Status.Reported)
      block += ProgressLine(*file, now, terminal, Width) + "\n";
  if (terminal) {
    std::string batch =
        std::to_string(counts.Converted) + " of " + std::to_string(counts.Files) + " converted";
    if (counts.Failed > 0)
      batch += ", " + std::to_string(counts.Failed) + " failed";
    if (!batchStatus.empty())
      batch = batchStatus + " (" + batch + ")";
    block += Fitted(batch, "", Width) + "\n";
    ClearLiveLines();
    LiveLines = static_cast<int>(running.size()) + 1;
  }
  if (block.empty())
    return;
  LastShown = now;
  std::fputs(block.c_str(), Out);
  std::fflush(Out);
}

void TConsoleOutput::BatchEnded(const std::vector<TUnconverted>& unconverted,
                                const TBatchCounts& counts, int /*exitStatus*/) {
  std::string summary = std::to_string(counts.Converted) + " of " + std::to_string(counts.Files) +
                        " file(s) converted";
  if (counts.Failed > 0)
    summary += ", " + std::to_string(counts.Failed) + " failed";
  if (counts.Stopped > 0)
    summary += ", " + std::to_string(counts.Stopped) + " stopped";
  if (counts.NotStarted > 0)
    summary += ", " + std::to_string(counts.NotStarted) + " not started";
  Say(summary + ".");
  for (const TUnconverted& file : unconverted) {
    std::string line = "  " + file.Outcome + ": " + file.File;
    if (!file.Reason.empty())
      line += ": " + file.Reason;
    if (!file.Output.empty())
      line += " (its output " + file.Output + " holds what was converted)";
    Say(line);
  }
}

void TConsoleOutput::Say(const std::string& text) {
  ClearLiveLines();
  std::fputs((TerminalSafe(text) + "\n").c_str(), Out);
  std::fflush(Out);
  if (Kind == TConsoleKind::ckTerminal)
    LastShown = {}; // the live block comes back at the next Show
}

void TConsoleOutput::ClearLiveLines() {
  if (Kind != TConsoleKind::ckTerminal || LiveLines == 0)
    return;
  // Up to the block's first line, then clear to the end of the screen.
  std::fprintf(Out, "\x1b[%dA\r\x1b[J", LiveLines);
  LiveLines = 0;
}

} // namespace cli
