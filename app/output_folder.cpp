/*
 * Tests a folder by creating a uniquely named file in it with mkostemp, then closing and deleting
 * that file.
 */
#include "app/output_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace app {

std::string OutputFolderProblem(const std::string& folder) {
  std::string pattern = folder;
  if (!pattern.empty() && pattern.back() != '/') {
    pattern += '/';
  }
  pattern += ".kelvaro-write-test-XXXXXX";
  // mkostemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int file = mkostemp(name.data(), O_CLOEXEC);
  if (file < 0) {
    return "The output folder '" + folder + "' cannot be written to: " + std::strerror(errno);
  }
  close(file);
  unlink(name.data());
  return {};
}

} // namespace app
