// Helpers shared by the test programs.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// Loads the media libraries once for the test program (the system's copies)
// and fails the calling test when they cannot be loaded.
void LoadLibrariesOrFail();

// A fresh folder under the system's temporary folder, removed with all its
// content when the object goes away.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return Dir; }
  std::string File(const std::string& name) const { return (Dir / name).string(); }

private:
  std::filesystem::path Dir;
};

} // namespace testsupport
