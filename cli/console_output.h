// TConsoleOutput: the batch for a person, on standard error. On a terminal
// each running file has a line with a bar, percentage, fps, converted time,
// size and time left, redrawn in place under the lines that stay (files
// added, converted, failed), with a line for the whole batch. Anywhere else
// (a log file, a pipe) the same figures come as plain lines, at most once a
// second. The log lines themselves are not shown (--log writes them).
#pragma once

#include "cli/batch_output.h"

#include <cstdio>
#include <string>
#include <vector>

namespace cli {

enum class TConsoleKind { ckTerminal, ckPlain };

class TConsoleOutput final : public TBatchOutput {
public:
  // `width`: the terminal's columns (lines are cut to fit, so the redraw
  // can count them).
  TConsoleOutput(std::FILE* out, TConsoleKind kind, int width);

  void Added(const TFileView& file) override;
  void Rejected(const std::string& file, const std::string& reason) override;
  void Started(const TFileView& file) override;
  void Progress(const TFileView&) override {}
  void Ended(const TFileView& file) override;
  void LogLine(const app::TLogRecord&) override {}
  void Message(const std::string& text) override;
  void Show(const std::vector<const TFileView*>& running, const TBatchCounts& counts,
            const std::string& batchStatus) override;
  void BatchEnded(const std::vector<TUnconverted>& unconverted, const TBatchCounts& counts,
                  int exitStatus) override;

private:
  // A line that stays: the live lines are cleared first and drawn again at
  // the next Show.
  void Say(const std::string& text);
  void ClearLiveLines();

  std::FILE* Out;
  const TConsoleKind Kind;
  const int Width;
  int LiveLines = 0; // lines of the live block now on the terminal
  TClock::time_point LastShown{};
};

} // namespace cli
