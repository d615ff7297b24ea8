#include "platform/file_identity.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// A folder holding "out/" and "other/", and "linkdir", a link to "out".
class TFolders {
public:
  TFolders() {
    fs::create_directory(Dir.Path() / "out");
    fs::create_directory(Dir.Path() / "other");
    fs::create_directory_symlink("out", Dir.Path() / "linkdir");
  }
  // A name written relative to the folder; "rel:" spells it relative to the
  // current folder instead of as an absolute path.
  std::string Name(const std::string& written) const {
    if (written.rfind("rel:", 0) == 0)
      return (fs::relative(Dir.Path(), fs::current_path()) / written.substr(4)).string();
    return Dir.File(written);
  }
  void Create(const std::string& name) const { testsupport::WriteTextFile(Dir.File(name), "x"); }
  void Remove(const std::string& name) const { fs::remove(Dir.File(name)); }
  void Link(const std::string& target, const std::string& name) const {
    fs::create_symlink(target, Dir.File(name));
  }
  void HardLink(const std::string& target, const std::string& name) const {
    fs::create_hard_link(Dir.File(target), Dir.File(name));
  }
  testsupport::TTempDir Dir;
};

// Two names, each taken into a key at its own moment, with what happened on
// disk before the first and between the two.
struct TNamesCase {
  const char* Title;
  std::function<void(const TFolders&)> Before;
  std::string First;
  std::function<void(const TFolders&)> Between;
  std::string Second;
  bool Same;
};

void Nothing(const TFolders&) {}

const TNamesCase kNamesCases[] = {
    {"RelativeAndAbsolute", [](auto& f) { f.Create("out/a.avi"); }, "rel:out/a.avi", Nothing,
     "out/a.avi", true},
    {"RelativeAndAbsoluteOfAMissingFile", Nothing, "rel:out/a.avi", Nothing, "out/a.avi", true},
    {"DotDot", [](auto& f) { f.Create("out/a.avi"); }, "other/../out/./a.avi", Nothing, "out/a.avi",
     true},
    {"DotDotOfAMissingFile", Nothing, "other/../out/./a.avi", Nothing, "out/a.avi", true},
    {"LinkToTheFile",
     [](auto& f) {
       f.Create("out/a.avi");
       f.Link("out/a.avi", "alias.avi");
     },
     "alias.avi", Nothing, "out/a.avi", true},
    // Writing through a link to nothing creates its target.
    {"LinkToAMissingFile", [](auto& f) { f.Link("out/a.avi", "alias.avi"); }, "alias.avi", Nothing,
     "out/a.avi", true},
    {"LinkedFolder", [](auto& f) { f.Create("out/a.avi"); }, "linkdir/a.avi", Nothing, "out/a.avi",
     true},
    {"LinkedFolderOfAMissingFile", Nothing, "linkdir/a.avi", Nothing, "out/a.avi", true},
    {"HardLink",
     [](auto& f) {
       f.Create("out/a.avi");
       f.HardLink("out/a.avi", "other/b.avi");
     },
     "other/b.avi", Nothing, "out/a.avi", true},
    // A task's output name, then a file written there and named otherwise.
    {"FileAppearsBetween", Nothing, "out/a.avi", [](auto& f) { f.Create("out/a.avi"); },
     "linkdir/a.avi", true},
    {"FileAppearsBetweenNamedByALink", Nothing, "out/a.avi",
     [](auto& f) {
       f.Create("out/a.avi");
       f.Link("out/a.avi", "alias.avi");
     },
     "alias.avi", true},
    // A task's input, deleted before another task names it as its output.
    {"FileGoesBetween", [](auto& f) { f.Create("out/a.avi"); }, "out/a.avi",
     [](auto& f) { f.Remove("out/a.avi"); }, "linkdir/a.avi", true},
    {"FileGoesBetweenItsLinkLeft",
     [](auto& f) {
       f.Create("out/a.avi");
       f.Link("out/a.avi", "alias.avi");
     },
     "alias.avi", [](auto& f) { f.Remove("out/a.avi"); }, "other/../out/a.avi", true},
    {"FileReplacedBetween", [](auto& f) { f.Create("out/a.avi"); }, "out/a.avi",
     [](auto& f) {
       f.Remove("out/a.avi");
       f.Create("out/a.avi");
     },
     "linkdir/a.avi", true},
    // Written by name when the run comes: the new folder is where it goes.
    {"FolderMadeAgainBetween", [](auto& f) { fs::create_directory(f.Dir.Path() / "out/b"); },
     "out/b/a.avi",
     [](auto& f) {
       fs::remove(f.Dir.Path() / "out/b");
       fs::create_directory(f.Dir.Path() / "out/b");
       f.Create("out/b/a.avi");
     },
     "linkdir/b/a.avi", true},
    {"OtherNameInOneFolder",
     [](auto& f) {
       f.Create("out/a.avi");
       f.Create("out/b.avi");
     },
     "out/a.avi", Nothing, "linkdir/b.avi", false},
    {"OtherMissingNameInOneFolder", Nothing, "out/a.avi", Nothing, "linkdir/b.avi", false},
    {"OneNameInTwoFolders", [](auto& f) { f.Create("out/a.avi"); }, "out/a.avi", Nothing,
     "other/a.avi", false},
    {"CopyOfTheFile",
     [](auto& f) {
       f.Create("out/a.avi");
       f.Create("other/a.avi");
     },
     "out/a.avi", Nothing, "other/a.avi", false},
    {"FileAppearsBetweenInAnotherFolder", Nothing, "out/a.avi",
     [](auto& f) { f.Create("other/a.avi"); }, "other/a.avi", false},
};

class SameFileOfTwoNames : public ::testing::TestWithParam<TNamesCase> {};

// The rule, and an index of owners that must answer as the rule does.
TEST_P(SameFileOfTwoNames, MatchesWhateverTheSpellingAndWhateverHappenedBetween) {
  const TNamesCase& c = GetParam();
  TFolders folders;
  c.Before(folders);
  const platform::TFileKey first = platform::FileKey(folders.Name(c.First));
  c.Between(folders);
  const platform::TFileKey second = platform::FileKey(folders.Name(c.Second));

  EXPECT_EQ(platform::SameFile(first, second), c.Same);
  EXPECT_EQ(platform::SameFile(second, first), c.Same);
  platform::TFileKeyIndex<int> index;
  index.Add(first, 1);
  EXPECT_EQ(index.Find(second, 2), c.Same ? 1 : 2);
  EXPECT_EQ(index.Contains(second), c.Same);
  EXPECT_EQ(index.Find(second, 1), 1) << "an owner never matches itself";
}

INSTANTIATE_TEST_SUITE_P(Cases, SameFileOfTwoNames, ::testing::ValuesIn(kNamesCases),
                         [](const auto& info) { return std::string(info.param.Title); });

TEST(FileKey, AnEmptyNameIsNoFile) {
  const platform::TFileKey empty = platform::FileKey("");
  EXPECT_FALSE(platform::SameFile(empty, empty));
  platform::TFileKeyIndex<int> index;
  index.Add(empty, 1);
  EXPECT_FALSE(index.Contains(empty));
}

TEST(FileKey, ALoopOfLinksIsKnownByItsPath) {
  TFolders folders;
  folders.Link("loop2", "loop1");
  folders.Link("loop1", "loop2");
  const platform::TFileKey loop = platform::FileKey(folders.Name("loop1"));
  EXPECT_FALSE(loop.File);
  EXPECT_TRUE(platform::SameFile(loop, platform::FileKey(folders.Name("out/../loop1"))));
  EXPECT_FALSE(platform::SameFile(loop, platform::FileKey(folders.Name("loop2"))));
}

// Owners sharing one key; each is found by the others until it is removed.
TEST(FileKeyIndex, FindsAnotherOwnerOfOneFileUntilItIsRemoved) {
  TFolders folders;
  folders.Create("out/a.avi");
  const platform::TFileKey key = platform::FileKey(folders.Name("out/a.avi"));
  const platform::TFileKey spelled = platform::FileKey(folders.Name("linkdir/a.avi"));
  platform::TFileKeyIndex<int> index;
  index.Add(key, 1);
  index.Add(spelled, 2);
  EXPECT_EQ(index.Find(key, 1), 2);
  EXPECT_EQ(index.Find(key, 2), 1);
  index.Remove(spelled, 2);
  EXPECT_EQ(index.Find(key, 1), 1);
  EXPECT_TRUE(index.Contains(spelled));
  index.Remove(key, 1);
  EXPECT_FALSE(index.Contains(spelled));
  index.Add(key, 3);
  index.Clear();
  EXPECT_FALSE(index.Contains(key));
}

} // namespace
