// TJsonOutput: the batch's events for scripts, one JSON object per line on
// standard output, each line flushed as it is written. Every object has an
// "event": "added", "started", "progress", "log", "finished", "failed",
// "stopped", "message", and last "batch_end" with the exit status.
#pragma once

#include "cli/batch_output.h"

#include <QJsonObject>

#include <cstdio>

namespace cli {

class TJsonOutput final : public TBatchOutput {
public:
  explicit TJsonOutput(std::FILE* out) : Out(out) {}

  void Added(const TFileView& file) override;
  void Rejected(const std::string& file, const std::string& reason) override;
  void Started(const TFileView& file) override;
  void Progress(const TFileView& file) override;
  void Ended(const TFileView& file) override;
  void LogLine(const app::TLogRecord& record) override;
  void Message(const std::string& text) override;
  void Show(const std::vector<const TFileView*>&, const TBatchCounts&,
            const std::string&) override {}
  void BatchEnded(const std::vector<TUnconverted>& unconverted, const TBatchCounts& counts,
                  int exitStatus) override;

private:
  void Write(const QJsonObject& object);

  std::FILE* Out;
  // A reader that went away (a closed pipe) ends the output, not the batch.
  bool Broken = false;
};

} // namespace cli
