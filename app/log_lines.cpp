/*
 * Keeps the log within a byte limit by dropping its oldest records, each counted as its line plus
 * a two-byte break. Lines are numbered from the first ever added, dropped ones included, so a
 * reader can ask for everything after the number it last saw.
 */
#include "app/log_lines.h"

#include "platform/text_format.h"

namespace app {
namespace {

// What a record's line takes of the limit (its text and the line break it
// is saved with).
std::size_t TextBytes(const TLogRecord& record) {
  return LogLineText(record).size() + 2;
}

std::string SizeText(uint64_t bytes) {
  // Whole mebibytes read as MB: 4194304 gives "4 MB", 4194305 gives "4194305 bytes".
  if (bytes % (1u << 20) == 0)
    return std::to_string(bytes >> 20) + " MB";
  return std::to_string(bytes) + " bytes";
}

} // namespace

TLogRecord EventLogRecord(int index, int level, std::string message) {
  return {index, level, std::move(message)};
}

std::string LogLineText(const TLogRecord& record) {
  if (!record.IsEvent())
    return record.Text;
  // An event's line: task 3 at level 1 saying "x" gives "#3.1: x".
  return "#" + std::to_string(record.Index) + "." + std::to_string(record.Level) + ": " +
         record.Text;
}

void TLogLines::Add(TLogRecord record) {
  const std::size_t bytes = TextBytes(record);
  std::lock_guard lock(Lock);
  Items.push_back(std::move(record));
  KeptBytes += bytes;
  // The newest record stays even when it alone passes the limit.
  while (KeptBytes > LimitBytes && Items.size() > 1) {
    const std::size_t dropped = TextBytes(Items.front());
    Items.pop_front();
    KeptBytes -= dropped;
    ++DroppedLines;
    DroppedBytes += dropped;
  }
}

std::size_t TLogLines::Count() const {
  std::lock_guard lock(Lock);
  return DroppedLines + Items.size();
}

std::vector<TLogRecord> TLogLines::Records(std::size_t first, std::size_t* next) const {
  std::lock_guard lock(Lock);
  if (next)
    *next = DroppedLines + Items.size();
  // A number among the dropped starts at the oldest kept record: with 10 dropped, first 12 skips 2
  // kept records and first 4 skips none.
  const std::size_t skip = first > DroppedLines ? first - DroppedLines : 0;
  if (skip >= Items.size())
    return {};
  return {Items.begin() + static_cast<std::ptrdiff_t>(skip), Items.end()};
}

std::vector<std::string> TLogLines::Lines() const {
  std::lock_guard lock(Lock);
  std::vector<std::string> lines;
  lines.reserve(Items.size() + 1);
  if (DroppedLines > 0)
    lines.push_back(platform::FormatText(
        "***%zu earlier log lines (%s) were dropped to keep the log within %s.", DroppedLines,
        SizeText(DroppedBytes).c_str(), SizeText(LimitBytes).c_str()));
  for (const TLogRecord& record : Items)
    lines.push_back(LogLineText(record));
  return lines;
}

} // namespace app
