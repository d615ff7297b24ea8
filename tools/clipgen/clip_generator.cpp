#include "tools/clipgen/clip_generator.h"

#include <stdexcept>

namespace clipgen {

void WriteClip(const std::string& fileName, const TClipSpec&) {
  throw std::runtime_error("Could not write " + fileName + ": not ready");
}

void WriteTruncatedCopy(const std::string&, const std::string& target, double) {
  throw std::runtime_error("Could not write " + target + ": not ready");
}

void WriteRandomBytes(const std::string& target, std::size_t, unsigned) {
  throw std::runtime_error("Could not write " + target + ": not ready");
}

} // namespace clipgen
