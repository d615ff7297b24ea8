/*
 * Provides the shared test helpers: library loading that turns a failure into a test failure, a
 * temporary folder made by mkdtemp and removed with its content, clip writing into that folder,
 * and writing and reading whole files.
 */
#include "tests/support/test_support.h"

#include "medialib/media_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

void LoadLibrariesOrFail() {
  // FAIL() records a fatal failure and leaves only this helper; called from SetUp, that failure
  // keeps gtest from running the test body.
  if (!medialib::LoadMediaLibraries("", true))
    FAIL() << "media libraries did not load: " << medialib::LoadError();
}

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvtest-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so the string's buffer ends up holding the created
  // folder's name.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("Could not create a temporary folder from " + pattern);
  Dir = pattern;
}

TTempDir::~TTempDir() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ignored;
  std::filesystem::remove_all(Dir, ignored);
}

std::string MakeClip(const TTempDir& dir, const std::string& name, const clipgen::TClipSpec& spec) {
  std::string path = dir.File(name);
  clipgen::WriteClip(path, spec);
  return path;
}

clipgen::TClipSpec SmallClip(const std::string& container) {
  clipgen::TClipSpec spec;
  spec.Container = container;
  spec.Width = 160;
  spec.Height = 120;
  spec.DurationSeconds = 1;
  return spec;
}

void WriteTextFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  // Checked after close, so a failure while flushing the buffered content also throws.
  if (!out)
    throw std::runtime_error("Could not write '" + path + "'");
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace testsupport
