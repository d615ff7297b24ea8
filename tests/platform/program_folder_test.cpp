#include "platform/program_folder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

TEST(ProgramFolder, WritableFolderFallsBackToTheUserDataFolder) {
  testsupport::TTempDir dir;
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string savedValue = saved ? saved : "";
  setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
  bool missingFellBack = false;
  const std::string writable = platform::WritableFolder(dir.File("program") + "/", missingFellBack);
  bool ownFellBack = true;
  const std::string own = platform::WritableFolder(dir.Path().string() + "/", ownFellBack);
  if (saved)
    setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");

  EXPECT_TRUE(missingFellBack);
  EXPECT_EQ(writable, dir.File("kelvaro-video-converter") + "/");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("kelvaro-video-converter")));
  EXPECT_EQ(own, dir.Path().string() + "/");
  EXPECT_FALSE(ownFellBack);
}

} // namespace
