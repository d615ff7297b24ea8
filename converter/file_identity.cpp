/*
 * Makes a file's key from its resolved path and, when stat succeeds, from its device and inode.
 * SameFile compares those ids when both keys exist, and compares the paths otherwise.
 */
#include "converter/file_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace converter {

TFileKey FileKey(const std::string& name) {
  TFileKey key;
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(name, error);
  // If resolving fails, the name is kept as given, so the key still has a path to compare.
  key.Path = error ? name : resolved.string();
  struct stat status {};
  if (!name.empty() && stat(name.c_str(), &status) == 0) {
    key.Exists = true;
    key.Device = status.st_dev;
    key.Inode = status.st_ino;
  }
  return key;
}

bool SameFile(const TFileKey& a, const TFileKey& b) {
  if (a.Exists && b.Exists)
    return a.Device == b.Device && a.Inode == b.Inode;
  return !a.Path.empty() && a.Path == b.Path;
}

} // namespace converter
