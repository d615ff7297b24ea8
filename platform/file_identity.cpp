#include "platform/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {

namespace {

// As many links as the system itself follows before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

std::optional<TFileId> FileIdOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    return std::nullopt;
  return TFileId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

} // namespace

TFileKey FileKey(const std::string& path) {
  TFileKey key;
  if (path.empty())
    return key;
  key.File = FileIdOf(path);
  // The entry and the path of the name the links lead to: a link to
  // nothing is written through, and the file appears at its target.
  std::string named = FollowLinks(path);
  if (named.empty())
    named = path; // a loop of links: the name as written
  const std::string folder = FolderOf(named);
  const std::string leaf = LeafOf(named);
  if (const std::optional<TFileId> folderFile = FileIdOf(folder))
    key.Entry = TFolderEntry{*folderFile, leaf};
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
  key.Path = ((error ? std::filesystem::path(folder) : resolved) / leaf).string();
  return key;
}

bool SameFile(const TFileKey& a, const TFileKey& b) {
  return (a.File && a.File == b.File) || (a.Entry && a.Entry == b.Entry) ||
         (!a.Path.empty() && a.Path == b.Path);
}

std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return path;
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = readlink(path.c_str(), target.data(), PATH_MAX);
    if (length <= 0)
      return path;
    std::string next(target.data(), static_cast<std::size_t>(length));
    path = next.front() == '/' ? next : FolderOf(path) + "/" + next;
  }
  errno = ELOOP;
  return {};
}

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

} // namespace platform
