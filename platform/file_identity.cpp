#include "platform/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace platform {

namespace {

constexpr int kMaxLinkDepth = 16;

TFileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), {}};
}

std::optional<TFileIdentity> IdentityOfPath(const std::string& path, int depth) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0)
    return IdentityOf(info);
  // A link to nothing: writing through it creates its target.
  if (depth < kMaxLinkDepth && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = readlink(path.c_str(), target.data(), PATH_MAX);
    if (length <= 0)
      return std::nullopt;
    std::string next(target.data(), static_cast<size_t>(length));
    if (next.front() != '/')
      next = FolderOf(path) + "/" + next;
    return IdentityOfPath(next, depth + 1);
  }
  struct stat folder {};
  if (stat(FolderOf(path).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
    return std::nullopt;
  TFileIdentity identity = IdentityOf(folder);
  identity.Leaf = LeafOf(path);
  return identity;
}

} // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<TFileIdentity> IdentityOfPath(const std::string& path) {
  if (path.empty())
    return std::nullopt;
  return IdentityOfPath(path, 0);
}

std::optional<TFileIdentity> IdentityOfDescriptor(int fd) {
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0)
    return std::nullopt;
  return IdentityOf(info);
}

} // namespace platform
