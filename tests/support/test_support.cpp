#include "tests/support/test_support.h"

#include "medialib/media_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace testsupport {

void LoadLibrariesOrFail() {
  if (!medialib::LoadMediaLibraries("", true))
    FAIL() << "media libraries did not load: " << medialib::LoadError();
}

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvtest-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("Could not create a temporary folder from " + pattern);
  Dir = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(Dir, ignored);
}

} // namespace testsupport
