#include "engine/statistics_file.h"

#include "platform/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

namespace engine {

namespace {

struct TClaims {
  std::mutex Lock;
  // Per file: the number of readers, or -1 while one run writes it.
  std::map<std::string, int> Users;
};

TClaims& Claims() {
  static TClaims claims;
  return claims;
}

// The file by its folder on disk and its name there: stable whether or not
// the file exists yet, and the same for every spelling of the folder.
std::string KeyOf(const std::string& path) {
  const std::string folder = platform::FolderOf(path);
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0)
    return "?" + path;
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + "/" +
         platform::LeafOf(path);
}

// The file as it is opened: a plain file of the user's with no other name.
bool SafeToWrite(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0)
    return false;
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return false;
  }
  if (info.st_nlink > 1) {
    errno = EMLINK;
    return false;
  }
  if (info.st_uid != geteuid()) {
    errno = EPERM;
    return false;
  }
  return true;
}

} // namespace

TFileClaim::~TFileClaim() {
  Release();
}

TFileClaim::TFileClaim(TFileClaim&& other) noexcept
    : FKey(std::exchange(other.FKey, {})), FUse(other.FUse) {}

TFileClaim& TFileClaim::operator=(TFileClaim&& other) noexcept {
  if (this != &other) {
    Release();
    FKey = std::exchange(other.FKey, {});
    FUse = other.FUse;
  }
  return *this;
}

bool TFileClaim::Claim(const std::string& path, TClaimUse use) {
  Release();
  const std::string key = KeyOf(path);
  TClaims& claims = Claims();
  std::lock_guard lock(claims.Lock);
  int& users = claims.Users[key];
  if (use == TClaimUse::cuWrite ? users != 0 : users < 0)
    return false;
  users = use == TClaimUse::cuWrite ? -1 : users + 1;
  FKey = key;
  FUse = use;
  return true;
}

void TFileClaim::Release() noexcept {
  if (FKey.empty())
    return;
  TClaims& claims = Claims();
  std::lock_guard lock(claims.Lock);
  const auto entry = claims.Users.find(FKey);
  if (entry != claims.Users.end() && (FUse == TClaimUse::cuWrite || --entry->second == 0))
    claims.Users.erase(entry);
  FKey.clear();
}

int RefusalOfExistingFile(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0)
    return 0;
  if (S_ISLNK(info.st_mode))
    return ELOOP;
  if (!S_ISREG(info.st_mode))
    return EINVAL;
  if (info.st_nlink > 1)
    return EMLINK;
  if (info.st_uid != geteuid())
    return EPERM;
  return 0;
}

TFilePtr CreateStatisticsFile(const std::string& path) {
  // O_NONBLOCK: a named pipe without a reader must not hold the run.
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  int fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST)
    fd = open(path.c_str(), kFlags);
  if (fd < 0)
    return nullptr;
  if (!SafeToWrite(fd) || fchmod(fd, 0600) != 0 || ftruncate(fd, 0) != 0 ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return nullptr;
  }
  TFilePtr file(fdopen(fd, "w"));
  if (!file) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

} // namespace engine
