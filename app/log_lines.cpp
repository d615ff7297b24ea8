#include "app/log_lines.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace app {

std::string EventLogLine(int index, int level, const std::string& message) {
  return "#" + std::to_string(index) + "." + std::to_string(level) + ": " + message;
}

std::optional<TEventLogParts> SplitEventLogLine(const std::string& line) {
  TEventLogParts parts;
  const char* end = line.data() + line.size();
  if (line.empty() || line[0] != '#')
    return std::nullopt;
  const auto index = std::from_chars(line.data() + 1, end, parts.Index);
  if (index.ec != std::errc() || index.ptr == end || *index.ptr != '.')
    return std::nullopt;
  const auto level = std::from_chars(index.ptr + 1, end, parts.Level);
  if (level.ec != std::errc() || end - level.ptr < 2 || level.ptr[0] != ':' || level.ptr[1] != ' ')
    return std::nullopt;
  parts.Message.assign(level.ptr + 2, end);
  return parts;
}

void TLogLines::Add(std::string line) {
  std::lock_guard lock(Lock);
  Items.push_back(std::move(line));
}

std::size_t TLogLines::Count() const {
  std::lock_guard lock(Lock);
  return Items.size();
}

std::vector<std::string> TLogLines::Lines(std::size_t first) const {
  std::lock_guard lock(Lock);
  if (first >= Items.size())
    return {};
  return {Items.begin() + static_cast<std::ptrdiff_t>(first), Items.end()};
}

std::string TLogLines::SaveToFile(const std::string& path) const {
  std::string text;
  {
    std::lock_guard lock(Lock);
    for (const std::string& line : Items)
      text.append(line).append("\r\n");
  }
  // Written beside the old log and renamed over it, so a failed write (a
  // full disk) keeps the earlier log whole. The name is the process's own:
  // several programs may save the same log at once (parallel command-line
  // batches of one installation).
  const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
  auto failure = [&](const std::string& what) {
    const std::string reason = std::strerror(errno);
    std::remove(temporary.c_str());
    return "Could not " + what + " '" + path + "': " + reason;
  };
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file)
    return failure("write the log file");
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                       std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  const int savedErrno = errno;
  if (std::fclose(file) != 0 || !written) {
    if (!written)
      errno = savedErrno;
    return failure("write the log file");
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0)
    return failure("replace the log file");
  return {};
}

} // namespace app
