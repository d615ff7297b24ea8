/*
 * Turns the batch's events into text on one stream. On a terminal, Show redraws a live block, one
 * line per running file plus a batch line, and Say clears that block before every line that stays,
 * so those lines are never drawn over. Elsewhere, Show writes the reported files' progress at most
 * once a second. LiveLines and LastShown are the state Show, Say and ClearLiveLines share.
 */
#include "cli/console_output.h"

#include "cli/progress_line.h"
#include "cli/terminal_text.h"

#include <algorithm>
#include <cstdint>

namespace cli {
namespace {

using app::TTaskState;
using namespace std::chrono_literals;

// Plain lines come at most this often; a terminal is redrawn at most this often.
constexpr auto kPlainInterval = 1s;
constexpr auto kRedrawInterval = 100ms;

// Carriage returns are removed so a message cannot send the cursor back over its own line.
std::string OneLine(std::string text) {
  std::erase(text, '\r');
  return text;
}

} // namespace

TConsoleOutput::TConsoleOutput(std::FILE* out, TConsoleKind kind, int width)
    : Out(out), Kind(kind), Width(std::max(width, 20)) {}

void TConsoleOutput::Added(const TFileView& file) {
  Say("Adding " + file.Row.InputFileName + " -> " + file.Row.OutputFileName);
}

void TConsoleOutput::Rejected(const std::string& file, const std::string& reason) {
  Say("Cannot convert " + file + ": " + reason);
}

void TConsoleOutput::Started(const TFileView& file) {
  // On a terminal the live block shows the start instead.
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
    // ConvertedMs is cut to whole seconds: 90500 ms shows as the clock text for 90.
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
  // LastShown starts at the clock's epoch, so the first call draws; later calls inside the
  // interval do nothing.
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
    // Each line is fitted to Width, so ClearLiveLines can move up exactly this many rows.
    LiveLines = static_cast<int>(running.size()) + 1;
  }
  // With nothing reported, plain output leaves LastShown alone, so the next call tries again.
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
