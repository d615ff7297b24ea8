#include "platform/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " '" + path + "': " + std::strerror(errno);
}

bool IsFolder(const char* path) {
  struct stat info {};
  return path != nullptr && *path != '\0' && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string TSingleInstanceLock::RuntimeFolder(std::string& error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (IsFolder(runtime)) {
    return runtime;
  }
  const char* temp = std::getenv("TMPDIR");
  const std::string base = IsFolder(temp) ? temp : "/tmp";
  const std::string folder = base + "/kelvaro-video-converter-" + std::to_string(getuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = SystemError("Could not create the folder", folder);
    return {};
  }
  // Someone else's folder (or a link planted in its place) must not hold our
  // lock: whoever owns it could take the lock away.
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) {
    error = SystemError("Could not read the folder", folder);
    return {};
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 0077) != 0) {
    error = "The folder '" + folder + "' is not a private folder of this user";
    return {};
  }
  return folder;
}

TSingleInstanceLock::TSingleInstanceLock(const std::string& name, const std::string& folder) {
  const std::string place = folder.empty() ? RuntimeFolder(FError) : folder;
  if (place.empty()) {
    return;
  }
  FFileName = place + "/" + name + ".lock";
  // Close-on-exec: a program this one starts (the updater) must not inherit
  // the lock and keep the next start away.
  Descriptor = open(FFileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (Descriptor < 0) {
    FError = SystemError("Could not open the lock file", FFileName);
    return;
  }
  if (flock(Descriptor, LOCK_EX | LOCK_NB) == 0) {
    FState = TState::stTaken;
    return;
  }
  if (errno == EWOULDBLOCK) {
    FState = TState::stHeldByOther;
  } else {
    FError = SystemError("Could not lock", FFileName);
  }
  close(Descriptor);
  Descriptor = -1;
}

TSingleInstanceLock::~TSingleInstanceLock() {
  if (Descriptor >= 0) {
    close(Descriptor); // releases the lock
  }
}

} // namespace platform
