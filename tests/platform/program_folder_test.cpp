/*
 * Checks how the program's folders are found and made. It covers the running program's folder and
 * the per-user config and data folders, which come from XDG_CONFIG_HOME and XDG_DATA_HOME or from
 * HOME-based defaults. It also covers MakeOwnFolder's creation and checks and WritableFolder's
 * choice between the program folder and the user data folder, reported through its bool argument.
 * Variables are changed through TScopedEnv, which restores them at the end of its scope, so cases
 * do not leak into one another.
 */
#include "platform/program_folder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

using testsupport::TScopedEnv;

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
  const std::string folder = platform::ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // The test binary is named test_platform, so finding it there shows the folder is the
  // executable's own.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + "test_platform"));
}

TEST(ProgramFolder, PerUserFoldersFollowTheXdgVariables) {
  struct TCase {
    std::optional<std::string> Xdg;
    std::string ConfigFolder, DataFolder;
  };
  // One value feeds both variables; unset and empty alike leave the HOME-based defaults.
  const TCase cases[] = {
      {"/x/y", "/x/y/kelvaro-video-converter/", "/x/y/kelvaro-video-converter/"},
      {std::nullopt, "/home/u/.config/kelvaro-video-converter/",
       "/home/u/.local/share/kelvaro-video-converter/"},
      {"", "/home/u/.config/kelvaro-video-converter/",
       "/home/u/.local/share/kelvaro-video-converter/"},
      // A relative path is not a valid XDG folder: the default holds.
      {"rel/dir", "/home/u/.config/kelvaro-video-converter/",
       "/home/u/.local/share/kelvaro-video-converter/"},
  };
  const TScopedEnv home("HOME", "/home/u");
  for (const TCase& c : cases) {
    // Both scopes close at the end of each iteration, so every case starts from the restored
    // variables.
    const TScopedEnv config("XDG_CONFIG_HOME", c.Xdg), data("XDG_DATA_HOME", c.Xdg);
    EXPECT_EQ(platform::UserConfigFolder(), c.ConfigFolder) << c.Xdg.value_or("(unset)");
    EXPECT_EQ(platform::UserDataFolder(), c.DataFolder) << c.Xdg.value_or("(unset)");
  }
}

// A program started without HOME (by a service, `env -i`) keeps its files
// in the user's home from the account database, never in a shared folder
// another user could have made first.
TEST(ProgramFolder, WithoutHomeTheAccountsHomeIsUsed) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // The expected home is read from the account database for the effective user, through the
  // reentrant call into a 16384-byte buffer.
  ASSERT_EQ(getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found), 0);
  ASSERT_NE(found, nullptr);
  // With HOME and XDG_CONFIG_HOME both unset, only the account database can supply the folder.
  const TScopedEnv home("HOME", std::nullopt), config("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(platform::UserConfigFolder(),
            std::string(found->pw_dir) + "/.config/kelvaro-video-converter/");
}

TEST(ProgramFolder, OwnFolderIsMadePrivateAndAnotherUsersIsRefused) {
  const testsupport::TTempDir dir;
  const std::string made = dir.File("a/b/kelvaro-video-converter/");
  // An empty string means success; the missing parents a/ and b/ are created on the way, or stat
  // below would fail.
  EXPECT_EQ(platform::MakeOwnFolder(made), "");
  struct stat info {};
  ASSERT_EQ(stat(made.c_str(), &info), 0);
  // Only the owner may read, write or enter, and no special bits are set.
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  const std::string link = dir.File("link");
  std::filesystem::create_directory_symlink(dir.File("a"), link);
  // A link to a folder is refused rather than followed.
  EXPECT_EQ(platform::MakeOwnFolder(link), "'" + link + "' is not a folder");
  if (geteuid() == 0) { // only the superuser can give a folder away
    // Gives the folder to uid and gid 65534, which are not root's; the refusal names the folder
    // without its trailing slash.
    ASSERT_EQ(chown(made.c_str(), 65534, 65534), 0);
    EXPECT_EQ(platform::MakeOwnFolder(made),
              "The folder '" + dir.File("a/b/kelvaro-video-converter") +
                  "' belongs to another user");
  }
}

TEST(ProgramFolder, WritableFolderFallsBackToTheDataFolder) {
  const testsupport::TTempDir dir;
  const TScopedEnv data("XDG_DATA_HOME", dir.File("data"));
  bool fellBack = true;
  const std::string programFolder = dir.File("program") + "/";
  std::filesystem::create_directory(programFolder);
  // An existing writable program folder is returned as given, and fellBack is cleared from its
  // preset true.
  EXPECT_EQ(platform::WritableFolder(programFolder, fellBack), programFolder);
  EXPECT_FALSE(fellBack);

  // A program folder that cannot be written to (here: one that cannot
  // exist, under a plain file, which holds even for the superuser), and an
  // installed program's folder, which is never written to, even by root.
  testsupport::WriteTextFile(dir.File("file"), "x");
  // The fallback is the data folder plus the program's own subfolder, ending in a slash.
  const std::string expected = dir.File("data") + "/kelvaro-video-converter/";
  for (const std::string& unwritable :
       {dir.File("file") + "/program/", std::string(), std::string("/usr/lib/kelvaro-video-converter/"),
        std::string("/usr/local/lib/kelvaro-video-converter/"), std::string("/usr/")}) {
    EXPECT_EQ(platform::WritableFolder(unwritable, fellBack), expected);
    EXPECT_TRUE(fellBack);
    // The fallback folder is created by the call, not just named.
    EXPECT_TRUE(std::filesystem::is_directory(expected));
  }
}

TEST(ProgramFolder, WritableFolderFallsBackToTheUserDataFolder) {
  testsupport::TTempDir dir;
  // XDG_DATA_HOME is saved and restored by hand so later tests see the value they started with.
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string savedValue = saved ? saved : "";
  setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
  bool missingFellBack = false;
  const std::string writable = platform::WritableFolder(dir.File("program") + "/", missingFellBack);
  bool ownFellBack = true;
  // The temp folder is writable, so it is kept as the program folder even though it is also the
  // data home.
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
