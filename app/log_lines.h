// TLogLines: the main window's log, one text per line, oldest first, kept
// for the window's whole life. Any thread may add lines (the converter's
// events arrive on worker threads); readers get copies.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The line of a converter event: "#", the task index, ".", the level's
// ordinal, ": " and the message ("#1.2: Stream mapping:").
std::string EventLogLine(int index, int level, const std::string& message);

struct TEventLogParts {
  int Index = -1;
  int Level = 0;
  std::string Message;
  bool operator==(const TEventLogParts&) const = default;
};
// The parts of an event's line; nothing for any other line (the job list's
// own "***File loaded." and the like).
std::optional<TEventLogParts> SplitEventLogLine(const std::string& line);

class TLogLines {
public:
  void Add(std::string line);
  std::size_t Count() const;
  // The lines from `first` on (all of them by default).
  std::vector<std::string> Lines(std::size_t first = 0) const;

  // Writes every line, each ended by CR LF, to `path`, replacing the file
  // only once the whole log is written. Returns an empty text, or what went
  // wrong with which file.
  std::string SaveToFile(const std::string& path) const;

private:
  mutable std::mutex Lock;
  std::vector<std::string> Items; // guarded by Lock
};

} // namespace app
