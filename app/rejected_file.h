// A file of an Add batch that got no row, and why: the model keeps the last
// batch's, and each front end names them to its user.
#pragma once

#include <string>

namespace app {

struct TRejectedFile {
  std::string FileName; // as it was given
  std::string Reason;   // without the file's name, which a view shows beside it
  bool operator==(const TRejectedFile&) const = default;
};

} // namespace app
