// The output file a run creates: written beside its target, put in place
// only by Commit, and never a loss for what was there before.
#include "engine/created_output.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::TCreatedOutputFile;

// Lists only the direct entries of the folder, not those below it. Comparing two listings shows
// whether a run left a stray file behind.
std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// What stands at the output's name before the run.
enum class TBefore { bfNothing, bfFile, bfLinkToFile };
// How the run ends.
enum class TEnd { enCommitted, enDiscarded, enDropped, enCommittedEmpty };

// Each case sets up what stands at the output name, ends the run one way, and checks what the name
// holds afterwards. It also checks that no temporary file is left beside it.
TEST(CreatedOutputFile, ReplacesOnlyWithAFinishedResult) {
  const struct {
    const char* Name;
    TBefore Before;
    TEnd End;
    // What the output's name (through a link, its target) holds afterwards;
    // nullopt: nothing is there.
    std::optional<std::string> After;
  } cases[] = {
      {"new file, committed", TBefore::bfNothing, TEnd::enCommitted, "new bytes"},
      {"new file, discarded", TBefore::bfNothing, TEnd::enDiscarded, std::nullopt},
      {"new file, dropped unfinished", TBefore::bfNothing, TEnd::enDropped, std::nullopt},
      {"new file, empty result", TBefore::bfNothing, TEnd::enCommittedEmpty, std::nullopt},
      {"existing file, committed", TBefore::bfFile, TEnd::enCommitted, "new bytes"},
      {"existing file, discarded", TBefore::bfFile, TEnd::enDiscarded, "old bytes"},
      {"existing file, dropped unfinished", TBefore::bfFile, TEnd::enDropped, "old bytes"},
      {"existing file, empty result", TBefore::bfFile, TEnd::enCommittedEmpty, "old bytes"},
      {"link, committed", TBefore::bfLinkToFile, TEnd::enCommitted, "new bytes"},
      {"link, discarded", TBefore::bfLinkToFile, TEnd::enDiscarded, "old bytes"},
      {"link, dropped unfinished", TBefore::bfLinkToFile, TEnd::enDropped, "old bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets a fresh folder, so one case's leftovers cannot show up in another's listing.
    testsupport::TTempDir dir;
    fs::create_directory(dir.File("keep"));
    const std::string output = dir.File("out.mp4");
    const std::string precious = dir.File("keep/precious.mp4");
    if (c.Before == TBefore::bfFile)
      testsupport::WriteTextFile(output, "old bytes");
    if (c.Before == TBefore::bfLinkToFile) {
      testsupport::WriteTextFile(precious, "old bytes");
      // The link target is relative and resolves against the link's own folder. Keeping the target
      // in "keep" lets the test tell the link apart from the file it points to.
      fs::create_symlink("keep/precious.mp4", output);
    }
    // This snapshot is taken before Create. The final listing must equal it, plus out.mp4 only
    // when a new file was committed.
    const std::set<std::string> before = Entries(dir.Path());
    {
      // The object dies at the closing brace. The "dropped" cases call neither Commit nor Discard
      // and rely on that destruction alone to leave the old contents, or nothing.
      TCreatedOutputFile created;
      ASSERT_TRUE(created.Create(output));
      EXPECT_NE(created.WritePath(), output);
      EXPECT_EQ(fs::path(created.WritePath()).parent_path(),
                fs::path(created.TargetPath()).parent_path())
          << "the result is written in the folder it goes to";
      // An empty result writes nothing to WritePath. Commit is still expected to succeed, yet the
      // old file stays, or no file appears.
      if (c.End != TEnd::enCommittedEmpty)
        testsupport::WriteTextFile(created.WritePath(), "new bytes");
      // Until the run is over, what was there stays.
      if (c.Before == TBefore::bfNothing) {
        EXPECT_FALSE(fs::exists(output));
      } else {
        EXPECT_EQ(testsupport::ReadWholeFile(output), "old bytes");
      }
      std::string error;
      if (c.End == TEnd::enCommitted || c.End == TEnd::enCommittedEmpty) {
        EXPECT_TRUE(created.Commit(error)) << error;
      }
      if (c.End == TEnd::enDiscarded)
        created.Discard();
    }
    if (c.After) {
      EXPECT_EQ(testsupport::ReadWholeFile(output), *c.After);
    } else {
      EXPECT_FALSE(fs::exists(output));
    }
    // The link itself survives with the same target text; only the contents of the file it points
    // to change.
    if (c.Before == TBefore::bfLinkToFile) {
      EXPECT_TRUE(fs::is_symlink(output)) << "the link is kept";
      EXPECT_EQ(fs::read_symlink(output), "keep/precious.mp4");
    }
    std::set<std::string> expected = before;
    if (c.After && c.Before == TBefore::bfNothing)
      expected.insert("out.mp4");
    EXPECT_EQ(Entries(dir.Path()), expected) << "no temporary file is left";
    // The link's target folder must also end up holding nothing but the file that was already
    // there.
    EXPECT_EQ(Entries(dir.File("keep")), c.Before == TBefore::bfLinkToFile
                                             ? std::set<std::string>{"precious.mp4"}
                                             : std::set<std::string>{});
  }
}

// The mode is set to owner read-write plus group read. After the replace, the file at the name
// must show that same mode, not one of its own.
TEST(CreatedOutputFile, AReplacedFileKeepsItsPermissions) {
  testsupport::TTempDir dir;
  const std::string output = dir.File("out.avi");
  testsupport::WriteTextFile(output, "old bytes");
  fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  TCreatedOutputFile created;
  ASSERT_TRUE(created.Create(output));
  testsupport::WriteTextFile(created.WritePath(), "new bytes");
  std::string error;
  ASSERT_TRUE(created.Commit(error)) << error;
  EXPECT_EQ(testsupport::ReadWholeFile(output), "new bytes");
  EXPECT_EQ(fs::status(output).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A path that is not a regular file, such as a device, is written directly: WritePath is the
// target, nothing is pending, and Commit succeeds without removing it.
TEST(CreatedOutputFile, WhatIsNoRegularFileIsWrittenInPlace) {
  TCreatedOutputFile device;
  ASSERT_TRUE(device.Create("/dev/null"));
  EXPECT_EQ(device.WritePath(), "/dev/null");
  EXPECT_FALSE(device.Pending());
  std::string error;
  EXPECT_TRUE(device.Commit(error));
  EXPECT_TRUE(fs::exists("/dev/null"));
}

TEST(CreatedOutputFile, RefusesWhatCannotBeWritten) {
  testsupport::TTempDir dir;
  const std::string loop = dir.File("loop.mp4");
  // The link points at its own name, so it can never be resolved.
  fs::create_symlink("loop.mp4", loop);
  testsupport::WriteTextFile(dir.File("notes.txt"), "a file, not a folder");
  const struct {
    const char* Name;
    std::string Path;
  } cases[] = {
      {"missing folder", dir.File("no/such/folder/out.mp4")},
      {"a name below a file", dir.File("notes.txt/out.mp4")},
      {"a link to itself", loop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TCreatedOutputFile created;
    // Create returns false and leaves nothing pending. The listing afterwards shows that no file
    // was made anywhere in the folder.
    EXPECT_FALSE(created.Create(c.Path));
    EXPECT_FALSE(created.Pending());
  }
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"loop.mp4", "notes.txt"}));
}

// A file that takes the output's name while the run writes (another
// program's) is kept: the result takes the next free name of its row.
TEST(CreatedOutputFile, NameTakenMeanwhileGetsTheNextFreeName) {
  // A "(newN)" counter already in the name is raised: "(new)" gives "(new1)" and "(new9)" gives
  // "(new10)". A name without one gets "(new1)" before the extension. The first name not taken is
  // used, so with "(new)" and "(new1)" both taken the result lands at "(new2)".
  const struct {
    const char* Name;
    std::vector<std::string> TakenMeanwhile;
    std::string Placed;
  } cases[] = {
      {"clip(new).avi", {"clip(new).avi"}, "clip(new1).avi"},
      {"clip(new).avi", {"clip(new).avi", "clip(new1).avi"}, "clip(new2).avi"},
      {"clip(new9)_dvd_pal.mpg", {"clip(new9)_dvd_pal.mpg"}, "clip(new10)_dvd_pal.mpg"},
      {"plain.avi", {"plain.avi"}, "plain(new1).avi"},
      {"clip(new).avi", {}, "clip(new).avi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::TTempDir dir;
    TCreatedOutputFile created;
    // The policy is set before Create, and Commit acts on it.
    created.SetNameTaken(TCreatedOutputFile::TNameTaken::ntNextFreeName);
    ASSERT_TRUE(created.Create(dir.File(c.Name)));
    testsupport::WriteTextFile(created.WritePath(), "result");
    // These files appear after Create but before Commit, standing for another program that takes
    // the name meanwhile.
    for (const std::string& taken : c.TakenMeanwhile)
      testsupport::WriteTextFile(dir.File(taken), "another program's");
    std::string error;
    ASSERT_TRUE(created.Commit(error)) << error;
    // Commit updates TargetPath to the name it actually used.
    EXPECT_EQ(created.TargetPath(), dir.File(c.Placed));
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File(c.Placed)), "result");
    for (const std::string& taken : c.TakenMeanwhile)
      EXPECT_EQ(testsupport::ReadWholeFile(dir.File(taken)), "another program's");
  }
}

// A run cut off by SIGKILL or a power cut leaves its unfinished file under
// a name that says whose it was; the next process that writes into that
// folder removes those whose process is gone, and only those.
TEST(CreatedOutputFile, UnfinishedFilesOfGoneProcessesAreRemoved) {
  testsupport::TTempDir dir;
  fs::create_directory(dir.File("elsewhere"));
  fs::create_directory(dir.File("out"));
  TCreatedOutputFile running;
  ASSERT_TRUE(running.Create(dir.File("elsewhere/first.avi")));
  // The unfinished file's name carries a ".unfinished-" marker, then a boot field, a '-', a
  // process id and another '-'. The names below are built by rewriting those fields.
  const std::string ownName = fs::path(running.WritePath()).filename().string();
  ASSERT_NE(ownName.find(".unfinished-"), std::string::npos) << ownName;

  // What this process (alive), a process of another boot and one that no
  // longer exists would have left in the folder; and a file not of ours.
  const std::size_t boot = ownName.find(".unfinished-") + 12;
  // The marker is 12 characters long, so boot points at the first character of the boot field. The
  // 8 characters there are overwritten to make a name from a different boot.
  std::string otherBoot = ownName;
  otherBoot.replace(boot, 8, "00000000");
  std::string goneProcess = ownName;
  // The process id sits between the next two dashes and is replaced with 999999999, a process
  // taken to be gone.
  const std::size_t pid = ownName.find('-', boot) + 1;
  goneProcess.replace(pid, ownName.find('-', pid) - pid, "999999999");
  // This name has the marker but not the layout, so it must be kept.
  const std::string foreign = ".notes.unfinished-abc.part";
  for (const std::string& name : {ownName, otherBoot, goneProcess, foreign})
    testsupport::WriteTextFile(dir.File("out/" + name), "half a file");

  TCreatedOutputFile later;
  // Creating an output in "out" sweeps that folder. AbandonedFilesRemoved reports full paths,
  // which are cut to file names before comparing.
  ASSERT_TRUE(later.Create(dir.File("out/second.avi")));
  std::set<std::string> removed;
  for (const std::string& path : later.AbandonedFilesRemoved())
    removed.insert(fs::path(path).filename().string());
  // Only the names from another boot or a gone process go. The live process's own file and the
  // foreign file stay.
  EXPECT_EQ(removed, (std::set<std::string>{otherBoot, goneProcess}));
  EXPECT_TRUE(fs::exists(dir.File("out/" + ownName))) << "its process is alive";
  EXPECT_TRUE(fs::exists(dir.File("out/" + foreign)));
  EXPECT_FALSE(fs::exists(dir.File("out/" + otherBoot)));
  EXPECT_FALSE(fs::exists(dir.File("out/" + goneProcess)));
}

} // namespace
