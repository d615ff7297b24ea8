#include "engine/created_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

namespace engine {

namespace {

namespace fs = std::filesystem;

// As many links as the system itself follows before it gives up (ELOOP).
constexpr int kMaxLinks = 40;
// Temporary names stay well inside the 255 bytes a name may have.
constexpr std::size_t kMaxNameStem = 200;

// The file `path` names once every symbolic link on the way to it is
// followed; a dangling link leads to the name it points at. Empty with
// errno = ELOOP for a loop.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return path;
    std::error_code error;
    const fs::path target = fs::read_symlink(path, error);
    if (error)
      return path;
    path =
        target.is_absolute() ? target.string() : (fs::path(path).parent_path() / target).string();
  }
  errno = ELOOP;
  return {};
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
    const std::string name =
        (targetPath.parent_path() / ("." + stem + "." + RandomSuffix() + ".part")).string();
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
      FTemporaryPath(std::exchange(other.FTemporaryPath, {})) {}

TCreatedOutputFile& TCreatedOutputFile::operator=(TCreatedOutputFile&& other) noexcept {
  if (this != &other) {
    Discard();
    FTargetPath = std::move(other.FTargetPath);
    FWritePath = std::move(other.FWritePath);
    FTemporaryPath = std::exchange(other.FTemporaryPath, {});
  }
  return *this;
}

bool TCreatedOutputFile::Create(const std::string& path) {
  Discard();
  FTargetPath = FollowLinks(path);
  FWritePath.clear();
  if (FTargetPath.empty())
    return false;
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
  if (rename(FTemporaryPath.c_str(), FTargetPath.c_str()) != 0) {
    error = std::strerror(errno);
    Discard();
    return false;
  }
  FTemporaryPath.clear();
  return true;
}

void TCreatedOutputFile::Discard() noexcept {
  if (FTemporaryPath.empty())
    return;
  unlink(FTemporaryPath.c_str());
  FTemporaryPath.clear();
}

} // namespace engine
