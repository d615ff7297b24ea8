// TLogLines: the main window's log, one text per line, oldest first, kept
// for the window's whole life. Any thread may add lines (the converter's
// events arrive on worker threads); readers get copies.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace app {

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
