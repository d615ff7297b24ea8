// Helpers shared by the test programs.
#pragma once

#include "tools/clipgen/clip_generator.h"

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

// Writes a generated clip named `name` into `dir` and returns its path.
std::string MakeClip(const TTempDir& dir, const std::string& name, const clipgen::TClipSpec& spec);

// A short clip spec for fixtures: `container`'s codecs, 160x120 at 25 fps,
// 1 s, stereo 44.1 kHz.
clipgen::TClipSpec SmallClip(const std::string& container = "mp4");

// Writes `content` as a file (for text files posing as media and the like).
void WriteTextFile(const std::string& path, const std::string& content);

// Every byte of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

} // namespace testsupport
