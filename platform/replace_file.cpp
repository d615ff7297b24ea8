/*
 * Writes the bytes into a temporary file beside the target its links lead to, flushes it, renames
 * it over the target and flushes the folder; a failure removes the temporary and leaves the old
 * file as it was.
 */
#include "platform/replace_file.h"

#include "platform/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    // A write cut short by a signal is retried; a zero-byte write counts as a failure, so the loop
    // cannot spin.
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

} // namespace

bool SyncFolderOf(const std::string& path) {
  const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0)
    return false;
  const bool synced = fsync(folder) == 0;
  // close may change errno, so the fsync's error is kept for the caller.
  const int savedErrno = errno;
  close(folder);
  errno = savedErrno;
  return synced;
}

std::string ReplaceFileContents(const std::string& path, const std::string& bytes,
                                const std::string& what) {
  auto failure = [&](const std::string& action) {
    return "Could not " + action + " " + what + " '" + path + "': " + std::strerror(errno);
  };
  const std::string target = FollowLinks(path);
  if (target.empty())
    return failure("write");
  struct stat existing {};
  const bool exists = stat(target.c_str(), &existing) == 0;
  // Only a missing target (ENOENT) may be created; any other stat failure is reported with its
  // errno.
  if (!exists && errno != ENOENT)
    return failure("write");
  if (exists && !S_ISREG(existing.st_mode))
    return "Could not write " + what + " '" + path + "': it is not a regular file";

  // The process's own name: several programs may save one log at once.
  const std::string temporary = FolderOf(target) + "/." + LeafOf(target).substr(0, 200) + "." +
                                std::to_string(getpid()) + ".tmp";
  // O_EXCL refuses a leftover or planted file of the same name, O_NOFOLLOW a link there; the mode
  // copies the old file's permission bits.
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      exists ? existing.st_mode & 0777 : 0666);
  if (fd < 0)
    return failure("write");
  const bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
  const int savedErrno = errno;
  // A failed close after a good write reports close's own errno; after a failed write, the
  // write's.
  if (close(fd) != 0 || !written) {
    if (!written)
      errno = savedErrno;
    const std::string error = failure("write");
    unlink(temporary.c_str());
    return error;
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    const std::string error = failure("replace");
    unlink(temporary.c_str());
    return error;
  }
  SyncFolderOf(target); // the new file is whole already; only its name may wait
  return {};
}

} // namespace platform
