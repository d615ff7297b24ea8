/*
 * Guards and writes the --log file. LogFileRefusal resolves links and refuses a target that is one
 * of the batch's files, is not a regular file, or is non-empty without the log's first line.
 * WriteLogFile replaces the content with that line and the CR LF-ended lines, or prints the lines
 * to standard output for "-".
 */
#include "cli/log_file.h"

#include "platform/file_identity.h"
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cli {
namespace {

// The first bytes of a regular file, read without waiting on anything.
std::string FirstBytes(const std::string& path, std::size_t count) {
  // O_NONBLOCK keeps the open and the read from waiting should the path be a FIFO or a device. At
  // most count bytes are read, in one call.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return {};
  std::string bytes(count, '\0');
  const ssize_t n = read(fd, bytes.data(), count);
  close(fd);
  // A failed or empty read gives an empty string, which never equals the header, so a non-empty
  // file that cannot be read is refused.
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

} // namespace

std::string LogFileRefusal(const std::string& path, const std::vector<std::string>& batchFiles) {
  if (path == kLogToStandardOutput)
    return {};
  const std::string quoted = "--log '" + path + "'";
  const std::string target = platform::FollowLinks(path);
  if (target.empty())
    return quoted + ": " + std::strerror(errno);
  const platform::TFileKey log = platform::FileKey(target);
  for (const std::string& file : batchFiles)
    if (platform::SameFile(platform::FileKey(file), log))
      return quoted + " is '" + file + "' of the batch, not a log file";
  struct stat info {};
  // A missing target passes, because the write will create it; any other stat error refuses.
  if (stat(target.c_str(), &info) != 0)
    return errno == ENOENT ? std::string() : quoted + ": " + std::strerror(errno);
  if (!S_ISREG(info.st_mode))
    return quoted + " is not a regular file";
  const std::string firstLine = std::string(kLogFirstLine) + "\r\n";
  // An empty existing file is accepted, because the size test skips the header check.
  if (info.st_size > 0 && FirstBytes(target, firstLine.size()) != firstLine)
    return quoted + " exists and is not a log of this program; give a new name or remove it";
  return {};
}

std::string WriteLogFile(const std::string& path, const std::vector<std::string>& lines,
                         std::FILE* standardOutput) {
  if (path == kLogToStandardOutput) {
    for (const std::string& line : lines)
      std::fprintf(standardOutput, "%s\n", line.c_str());
    return std::fflush(standardOutput) == 0
               ? std::string()
               : std::string("Could not write the log to standard output: ") +
                     std::strerror(errno);
  }
  std::string text = std::string(kLogFirstLine) + "\r\n";
  for (const std::string& line : lines)
    text.append(line).append("\r\n");
  return platform::ReplaceFileContents(path, text, "the log file");
}

} // namespace cli
