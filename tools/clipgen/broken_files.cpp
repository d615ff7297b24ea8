/*
 * Makes damaged inputs for tests: a copy of a file cut to a fraction of its length, and a file of
 * seeded pseudo-random bytes. Both write through WriteBytes, which replaces any existing target
 * and throws std::runtime_error naming it if writing fails.
 */
#include "tools/clipgen/clip_generator.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

namespace clipgen {

namespace {

void WriteBytes(const std::string& target, const std::vector<char>& bytes) {
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close so that a failed flush of buffered bytes is caught too.
  if (!out)
    throw std::runtime_error("Could not write '" + target + "'");
}

} // namespace

void WriteTruncatedCopy(const std::string& source, const std::string& target, double fraction) {
  // Written negated so that a NaN fraction is refused as well.
  if (!(fraction >= 0 && fraction <= 1))
    throw std::runtime_error("Could not write '" + target + "': the fraction to keep of '" +
                             source + "' must lie between 0 and 1");
  std::ifstream in(source, std::ios::binary);
  if (!in)
    throw std::runtime_error("Could not read '" + source + "'");
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Reading to the end always sets eofbit, so only badbit signals a read error.
  if (in.bad())
    throw std::runtime_error("Could not read '" + source + "'");
  // Rounds down: 1000 bytes at 0.333 keeps 333.
  bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction));
  WriteBytes(target, bytes);
}

void WriteRandomBytes(const std::string& target, std::size_t size, unsigned seed) {
  // mt19937 yields the same sequence for a seed on every platform.
  std::mt19937 generator(seed);
  std::vector<char> bytes(size);
  for (char& byte : bytes)
    byte = static_cast<char>(generator() & 0xFF);
  WriteBytes(target, bytes);
}

} // namespace clipgen
