#include "tests/support/media_probe.h"

#include <stdexcept>

namespace testsupport {

int TMediaInfo::CountOf(AVMediaType type) const {
  int count = 0;
  for (const TStreamInfo& s : Streams)
    count += s.Type == type;
  return count;
}

const TStreamInfo* TMediaInfo::First(AVMediaType type) const {
  for (const TStreamInfo& s : Streams)
    if (s.Type == type)
      return &s;
  return nullptr;
}

TMediaInfo ProbeMedia(const std::string& path, bool) {
  throw std::runtime_error("Could not open " + path + ": not ready");
}

} // namespace testsupport
