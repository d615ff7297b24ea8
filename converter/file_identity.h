// Whether two file names lead to one file, for the converter's rule that no
// two tasks write one file and no task writes another task's input.
#pragma once

#include <string>

namespace converter {

// The same file on disk when both exist (hard links and symbolic links
// included); otherwise the same path once made absolute with its links and
// "." / ".." resolved as far as it exists.
bool SameFile(const std::string& a, const std::string& b);

} // namespace converter
