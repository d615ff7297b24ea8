#include "converter/file_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace converter {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  const bool firstExists = stat(a.c_str(), &first) == 0;
  const bool secondExists = stat(b.c_str(), &second) == 0;
  if (firstExists && secondExists)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  if (firstExists != secondExists)
    return false;
  std::error_code error;
  const std::filesystem::path resolvedA = std::filesystem::weakly_canonical(a, error);
  if (error)
    return a == b;
  const std::filesystem::path resolvedB = std::filesystem::weakly_canonical(b, error);
  return error ? a == b : resolvedA == resolvedB;
}

} // namespace converter
