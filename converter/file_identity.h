// What tells two file names apart, for the converter's rule that no two
// tasks write one file and no task writes another task's input. A task's
// names are looked up once, when they are given, so checking a new name
// against a long list costs no system calls per task.
#pragma once

#include <sys/types.h>

#include <string>

namespace converter {

struct TFileKey {
  std::string Path; // absolute, with links and "." / ".." resolved as far as it exists
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
};

TFileKey FileKey(const std::string& name);

// The same file on disk when both existed when their keys were made (hard
// links and symbolic links included); otherwise the same resolved path.
bool SameFile(const TFileKey& a, const TFileKey& b);

} // namespace converter
