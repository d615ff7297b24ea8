// TLogLines: the main window's log, oldest first. Each entry is a record:
// the converter's events keep their task index and level, the job list's
// own lines ("***File loaded." and the like) are plain text. The texts a
// person reads ("#1.2: Stream mapping:") are made from the records when the
// log is shown or saved.
//
// The log is bounded: once its text passes the limit, the oldest lines go,
// and the log then begins with a line saying how many went and how much
// text they held, in memory and in the saved file alike.
//
// Any thread may add lines (the converter's events arrive on worker
// threads); readers get copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace app {

// The most log text kept in memory.
inline constexpr std::size_t kLogTextLimitBytes = 16u << 20;

struct TLogRecord {
  // A converter event's task (-1: none) and level ordinal; both -1 for a
  // line of the job list's own.
  int Index = -1;
  int Level = -1;
  std::string Text;

  bool IsEvent() const { return Level >= 0; }
  bool operator==(const TLogRecord&) const = default;
};

// A converter event's record.
TLogRecord EventLogRecord(int index, int level, std::string message);
// The line of a record: for an event "#", the task index, ".", the level's
// ordinal, ": " and the message ("#1.2: Stream mapping:"); else its text.
std::string LogLineText(const TLogRecord& record);

class TLogLines {
public:
  explicit TLogLines(std::size_t limitBytes = kLogTextLimitBytes) : LimitBytes(limitBytes) {}

  void Add(TLogRecord record);
  // A line of the job list's own.
  void AddLine(std::string text) { Add({-1, -1, std::move(text)}); }
  // Every line added so far, counting those dropped since: the number to
  // give Records or Lines for what comes after.
  std::size_t Count() const;
  // The records from the `first`-th line ever added on (all of them by
  // default), without those dropped. `next`, when given, gets the number
  // of the line after them, read with them: a reader that goes on from
  // there misses no line that came meanwhile.
  std::vector<TLogRecord> Records(std::size_t first = 0, std::size_t* next = nullptr) const;
  // The log as it is shown and saved: the line about dropped lines, if any,
  // then the text of every record kept.
  std::vector<std::string> Lines() const;

private:
  const std::size_t LimitBytes;
  mutable std::mutex Lock;
  std::deque<TLogRecord> Items; // guarded by Lock
  std::size_t KeptBytes = 0;    // guarded by Lock: the text of Items
  std::size_t DroppedLines = 0; // guarded by Lock
  uint64_t DroppedBytes = 0;    // guarded by Lock
};

} // namespace app
