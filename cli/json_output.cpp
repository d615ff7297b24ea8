/*
 * Turns each batch callback into one compact JSON object and writes it as its own line through
 * Write. Write flushes each line, and after the first short write or failed flush it drops every
 * later object. File events share FileEvent's four keys. Progress, finished and stopped objects
 * add the engine's figures, failed ones add a reason, and BatchEnded closes the stream with the
 * counts and the unconverted files.
 */
#include "cli/json_output.h"

#include "app/log_lines.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace cli {
namespace {

using app::TTaskState;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Index and both names come from the view's row, so every event of one file carries the same
// identifying fields.
QJsonObject FileEvent(const char* event, const TFileView& file) {
  return {{QStringLiteral("event"), QLatin1String(event)},
          {QStringLiteral("index"), file.Index},
          {QStringLiteral("input"), Q(file.Row.InputFileName)},
          {QStringLiteral("output"), Q(file.Row.OutputFileName)}};
}

// The last report's figures as the engine made them; null where it had
// none (no video, no expected length).
QJsonObject Figures(QJsonObject object, const app::TTaskStatus& status) {
  const converter::TProgressRecord& report = status.Progress;
  // A negative value means "not known" and becomes JSON null: a percent of -1 gives "percent":
  // null, and 42 gives 42. Fields inserted without it (fps, bitrate, time, size) are written as
  // they are.
  auto known = [](auto value) { return value >= 0 ? QJsonValue(value) : QJsonValue(); };
  object.insert(QStringLiteral("percent"), known(status.Percent));
  object.insert(QStringLiteral("fps"), status.FPS);
  object.insert(QStringLiteral("frame"), known(report.FrameNumber));
  object.insert(QStringLiteral("quality"), known(static_cast<double>(report.Quality)));
  object.insert(QStringLiteral("bitrate_kbps"), report.BitRateKbps);
  object.insert(QStringLiteral("time_ms"), report.ConvertedMs);
  object.insert(QStringLiteral("size_bytes"), static_cast<qint64>(report.WrittenBytes));
  object.insert(QStringLiteral("duration_ms"), known(report.TotalOutputMs));
  return object;
}

} // namespace

void TJsonOutput::Added(const TFileView& file) {
  Write(FileEvent("added", file));
}

void TJsonOutput::Rejected(const std::string& file, const std::string& reason) {
  // A rejected file never got an index, so "index" is null. That null is what tells it apart from
  // a conversion that fails, which uses the same "failed" event.
  Write({{QStringLiteral("event"), QStringLiteral("failed")},
         {QStringLiteral("index"), QJsonValue()},
         {QStringLiteral("input"), Q(file)},
         {QStringLiteral("reason"), Q(reason)}});
}

void TJsonOutput::Started(const TFileView& file) {
  Write(FileEvent("started", file));
}

void TJsonOutput::Progress(const TFileView& file) {
  Write(Figures(FileEvent("progress", file), file.Status));
}

void TJsonOutput::Ended(const TFileView& file) {
  // Only the three end states write an object, so a view that has not ended adds no line.
  switch (file.Status.State) {
  case TTaskState::tsFinished:
    Write(Figures(FileEvent("finished", file), file.Status));
    break;
  case TTaskState::tsFailed: {
    QJsonObject object = FileEvent("failed", file);
    object.insert(QStringLiteral("reason"), Q(file.Status.Outcome->Reason));
    Write(object);
    break;
  }
  case TTaskState::tsStopped:
    Write(Figures(FileEvent("stopped", file), file.Status));
    break;
  case TTaskState::tsWaiting:
  case TTaskState::tsRunning:
  case TTaskState::tsNotStarted:
    break;
  }
}

void TJsonOutput::LogLine(const app::TLogRecord& record) {
  if (!record.IsEvent() && record.Text.empty())
    return; // the job list's blank lines only space the log file
  QJsonObject object{{QStringLiteral("event"), QStringLiteral("log")},
                     {QStringLiteral("line"), Q(app::LogLineText(record))}};
  // Event records also carry their index, level and bare message beside the formatted line, so a
  // script need not parse LogLineText's output.
  if (record.IsEvent()) {
    object.insert(QStringLiteral("index"), record.Index);
    object.insert(QStringLiteral("level"), record.Level);
    object.insert(QStringLiteral("message"), Q(record.Text));
  }
  Write(object);
}

void TJsonOutput::Message(const std::string& text) {
  Write({{QStringLiteral("event"), QStringLiteral("message")}, {QStringLiteral("text"), Q(text)}});
}

void TJsonOutput::BatchEnded(const std::vector<TUnconverted>& unconverted,
                             const TBatchCounts& counts, int exitStatus) {
  QJsonArray files;
  for (const TUnconverted& file : unconverted) {
    QJsonObject object{{QStringLiteral("input"), Q(file.File)},
                       {QStringLiteral("outcome"), Q(file.Outcome)}};
    // Reason and output are added only when they are non-empty, so a script tests for the key
    // rather than for an empty string.
    if (!file.Reason.empty())
      object.insert(QStringLiteral("reason"), Q(file.Reason));
    if (!file.Output.empty())
      object.insert(QStringLiteral("output"), Q(file.Output));
    files.append(object);
  }
  Write({{QStringLiteral("event"), QStringLiteral("batch_end")},
         {QStringLiteral("exit_status"), exitStatus},
         {QStringLiteral("files"), counts.Files},
         {QStringLiteral("converted"), counts.Converted},
         {QStringLiteral("failed"), counts.Failed},
         {QStringLiteral("stopped"), counts.Stopped},
         {QStringLiteral("not_started"), counts.NotStarted},
         {QStringLiteral("unconverted"), files}});
}

void TJsonOutput::Write(const QJsonObject& object) {
  if (Broken)
    return;
  // The compact form keeps each object on one line, so the appended newline ends exactly one
  // event.
  const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
  // Broken is set when fwrite writes fewer bytes than the line holds or when fflush fails.
  Broken = std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), Out) !=
               static_cast<std::size_t>(line.size()) ||
           std::fflush(Out) != 0;
}

} // namespace cli
