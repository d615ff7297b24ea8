/*
 * Opens the run's statistics files and keeps two runs from using one at once. CreateStatisticsFile
 * opens without following a link and checks the opened descriptor with SafeToWrite before changing
 * anything; RefusalOfExistingFile applies the same checks by path. TFileClaim records its claims
 * in one shared TClaims, keyed by file identity: a writer shuts out every other claim, while
 * readers shut out only writers.
 */
#include "engine/statistics_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <utility>

namespace engine {

namespace {

// The claims held, by the file they name: readers share a file, a writer
// has it alone.
struct TClaims {
  std::mutex Lock;
  platform::TFileKeyIndex<uint64_t> Readers; // guarded by Lock
  platform::TFileKeyIndex<uint64_t> Writers; // guarded by Lock
  // Numbers each claim, so Remove drops this claim and not another reader's claim on the same
  // file.
  uint64_t LastClaim = 0;                    // guarded by Lock
};

TClaims& Claims() {
  static TClaims claims;
  return claims;
}

// The file as it is opened: a plain file of the user's with no other name.
bool SafeToWrite(int fd) {
  // Checks the descriptor rather than the path, so the verdict holds for the very file that is
  // then truncated.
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

// Clears the source's key, so the source's destructor releases nothing.
TFileClaim::TFileClaim(TFileClaim&& other) noexcept
    : FKey(std::exchange(other.FKey, std::nullopt)), FClaim(other.FClaim), FUse(other.FUse) {}

TFileClaim& TFileClaim::operator=(TFileClaim&& other) noexcept {
  if (this != &other) {
    Release();
    FKey = std::exchange(other.FKey, std::nullopt);
    FClaim = other.FClaim;
    FUse = other.FUse;
  }
  return *this;
}

bool TFileClaim::Claim(const std::string& path, TClaimUse use) {
  // Drops any claim already held, so a refused call leaves this object empty.
  Release();
  platform::TFileKey key = platform::FileKey(path);
  TClaims& claims = Claims();
  std::lock_guard lock(claims.Lock);
  if (claims.Writers.Contains(key) || (use == TClaimUse::cuWrite && claims.Readers.Contains(key)))
    return false;
  FClaim = ++claims.LastClaim;
  (use == TClaimUse::cuWrite ? claims.Writers : claims.Readers).Add(key, FClaim);
  FKey = std::move(key);
  FUse = use;
  return true;
}

void TFileClaim::Release() noexcept {
  if (!FKey)
    return;
  TClaims& claims = Claims();
  std::lock_guard lock(claims.Lock);
  (FUse == TClaimUse::cuWrite ? claims.Writers : claims.Readers).Remove(*FKey, FClaim);
  FKey.reset();
}

// Uses lstat, so a link is refused with ELOOP instead of being followed; a missing path is no
// refusal.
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
  // Creates the file only when it is absent, and otherwise reopens the existing one; O_NOFOLLOW
  // makes a link fail in both cases.
  int fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST)
    fd = open(path.c_str(), kFlags);
  if (fd < 0)
    return nullptr;
  // Mode change and truncation come after the checks, so a refused file is left unchanged;
  // blocking is then restored for the writes.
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
