#include "engine/created_output.h"

#include "platform/file_identity.h"
#include "platform/output_names.h"
#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <utility>

namespace engine {

namespace {

namespace fs = std::filesystem;

// Temporary names stay well inside the 255 bytes a name may have.
constexpr std::size_t kMaxNameStem = 200;
// A name taken meanwhile gets the next one; so many taken names at once is
// no longer a race with another program.
constexpr int kMaxNameAttempts = 10000;
constexpr char kUnfinishedMark[] = ".unfinished-";
constexpr char kUnfinishedEnd[] = ".part";

// The first part of this boot's id: a process id only means something
// within the boot that gave it.
const std::string& BootId() {
  static const std::string id = [] {
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string text;
    std::getline(file, text);
    return text.substr(0, 8);
  }();
  return id;
}

// "BOOT-PID" of this process, as it goes into its temporary names.
std::string OwnerTag() {
  return BootId() + "-" + std::to_string(getpid());
}

// Whether a temporary name of ours belongs to a process that is gone: one of
// another boot, or one that no longer exists. A name that does not parse is
// not ours and is left alone.
bool IsAbandoned(const std::string& name) {
  if (name.empty() || name.front() != '.' || !name.ends_with(kUnfinishedEnd))
    return false;
  const std::size_t mark = name.rfind(kUnfinishedMark);
  if (mark == std::string::npos)
    return false;
  const std::size_t boot = mark + sizeof kUnfinishedMark - 1;
  const std::size_t pidStart = name.find('-', boot);
  const std::size_t pidEnd = pidStart == std::string::npos ? pidStart : name.find('-', pidStart + 1);
  if (pidEnd == std::string::npos || pidStart - boot != 8)
    return false;
  const std::string pidText = name.substr(pidStart + 1, pidEnd - pidStart - 1);
  if (pidText.empty() || pidText.size() > 9 ||
      pidText.find_first_not_of("0123456789") != std::string::npos)
    return false;
  if (name.compare(boot, 8, BootId()) != 0)
    return true;
  const pid_t pid = static_cast<pid_t>(std::stol(pidText));
  return kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the abandoned temporary files of `folder`, once per folder and
// process: they were ours, and nobody can ever finish them.
std::vector<std::string> RemoveAbandonedFiles(const std::string& folder) {
  static std::mutex lock;
  static std::set<std::string> looked; // guarded by lock
  {
    std::lock_guard guard(lock);
    if (!looked.insert(folder).second)
      return {};
  }
  std::vector<std::string> removed;
  DIR* entries = opendir(folder.c_str());
  if (!entries)
    return removed;
  while (const dirent* entry = readdir(entries)) {
    const std::string name = entry->d_name;
    if (!IsAbandoned(name))
      continue;
    const std::string path = folder + "/" + name;
    struct stat info {};
    // Only plain files of the user's own: a link or another user's file of
    // that name is not ours to remove.
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        unlink(path.c_str()) == 0)
      removed.push_back(path);
  }
  closedir(entries);
  return removed;
}

// Renames `from` to `to` unless `to` exists (EEXIST then); where the file
// system cannot rename so, a hard link does the same.
bool PutInPlaceWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL || link(from.c_str(), to.c_str()) != 0)
    return false;
  unlink(from.c_str());
  return true;
}

// Flushes a finished file's bytes to disk.
bool SyncFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool synced = fsync(fd) == 0;
  const int savedErrno = errno;
  close(fd);
  errno = savedErrno;
  return synced;
}

std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string suffix(8, ' ');
  for (char& c : suffix)
    c = kLetters[pick(generator)];
  return suffix;
}

// A new hidden file beside `target`, made with the permissions an output
// opened directly would get (or those of the file it replaces); its name,
// or empty with errno set.
std::string MakeTemporaryBeside(const std::string& target, const struct stat* existing) {
  const fs::path targetPath(target);
  const std::string stem = targetPath.filename().string().substr(0, kMaxNameStem);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = (targetPath.parent_path() /
                              ("." + stem + kUnfinishedMark + OwnerTag() + "-" +
                               RandomSuffix().substr(0, 6) + kUnfinishedEnd))
                                 .string();
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST)
        continue;
      return {};
    }
    if (existing)
      fchmod(fd, existing->st_mode & 07777); // the replaced file's permissions go on
    close(fd);
    return name;
  }
  errno = EEXIST;
  return {};
}

} // namespace

TCreatedOutputFile::TCreatedOutputFile(TCreatedOutputFile&& other) noexcept
    : FTargetPath(std::move(other.FTargetPath)), FWritePath(std::move(other.FWritePath)),
      FTemporaryPath(std::exchange(other.FTemporaryPath, {})), FNameTaken(other.FNameTaken),
      FAbandonedRemoved(std::move(other.FAbandonedRemoved)) {}

TCreatedOutputFile& TCreatedOutputFile::operator=(TCreatedOutputFile&& other) noexcept {
  if (this != &other) {
    Discard();
    FTargetPath = std::move(other.FTargetPath);
    FWritePath = std::move(other.FWritePath);
    FTemporaryPath = std::exchange(other.FTemporaryPath, {});
    FNameTaken = other.FNameTaken;
    FAbandonedRemoved = std::move(other.FAbandonedRemoved);
  }
  return *this;
}

bool TCreatedOutputFile::Create(const std::string& path) {
  Discard();
  FTargetPath = platform::FollowLinks(path);
  FWritePath.clear();
  if (FTargetPath.empty())
    return false;
  FAbandonedRemoved = RemoveAbandonedFiles(platform::FolderOf(FTargetPath));
  struct stat existing {};
  const bool exists = stat(FTargetPath.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT)
    return false;
  if (exists && !S_ISREG(existing.st_mode)) {
    FWritePath = path; // a device or a pipe takes the bytes as they come
    return true;
  }
  // Replacing goes by the file's own permission, as writing into it did.
  if (exists && access(FTargetPath.c_str(), W_OK) != 0)
    return false;
  FTemporaryPath = MakeTemporaryBeside(FTargetPath, exists ? &existing : nullptr);
  if (FTemporaryPath.empty()) {
    // A writable file in a folder that takes no new file can still be
    // written, in place.
    if (!exists)
      return false;
    FWritePath = path;
    return true;
  }
  FWritePath = FTemporaryPath;
  return true;
}

bool TCreatedOutputFile::Commit(std::string& error) {
  if (!Pending())
    return true;
  struct stat written {};
  if (stat(FTemporaryPath.c_str(), &written) == 0 && written.st_size == 0) {
    Discard();
    return true;
  }
  auto fail = [&] {
    error = std::strerror(errno);
    Discard();
    return false;
  };
  if (!SyncFile(FTemporaryPath))
    return fail();
  if (FNameTaken == TNameTaken::ntReplace) {
    if (rename(FTemporaryPath.c_str(), FTargetPath.c_str()) != 0)
      return fail();
  } else {
    // Only a name nobody holds: a file written meanwhile by another program
    // keeps its bytes and the result takes the next name.
    int attempt = 0;
    while (!PutInPlaceWithoutReplacing(FTemporaryPath, FTargetPath)) {
      if (errno != EEXIST || ++attempt == kMaxNameAttempts)
        return fail();
      FTargetPath = platform::NextOutputName(FTargetPath);
    }
  }
  FTemporaryPath.clear();
  platform::SyncFolderOf(FTargetPath); // the result is whole; only its name may wait
  return true;
}

void TCreatedOutputFile::Discard() noexcept {
  if (FTemporaryPath.empty())
    return;
  unlink(FTemporaryPath.c_str());
  FTemporaryPath.clear();
}

} // namespace engine
