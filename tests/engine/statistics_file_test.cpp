// Statistics and two-pass log files: created only as plain files of the
// user's, readable by the user alone and never through a link; used by one
// conversion at a time; never one of the run's own inputs or outputs.
#include "engine/statistics_file.h"
#include "tests/engine/transcode_fixture.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace transcodetest {
namespace {

namespace fs = std::filesystem;
using engine::TClaimUse;

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(StatisticsFile, IsCreatedOnlyAsAPlainFileOfTheUsersForThemAlone) {
  testsupport::TTempDir dir;
  const std::string precious = dir.File("precious.txt");
  WriteText(precious, "keep");
  const std::string old = dir.File("old.log");
  WriteText(old, "an earlier run's statistics");
  chmod(old.c_str(), 0644);
  fs::create_symlink(precious, dir.File("link.log"));
  fs::create_symlink(dir.File("not-there.txt"), dir.File("dangling.log"));
  fs::create_hard_link(precious, dir.File("hard.log"));
  const struct {
    const char* Name;
    int Error; // 0: created
  } cases[] = {
      {"new.log", 0},
      {"old.log", 0},
      {"link.log", ELOOP},
      {"dangling.log", ELOOP},
      {"hard.log", EMLINK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    errno = 0;
    const engine::TFilePtr file = engine::CreateStatisticsFile(dir.File(c.Name));
    if (c.Error != 0) {
      EXPECT_FALSE(file);
      EXPECT_EQ(errno, c.Error);
      continue;
    }
    ASSERT_TRUE(file);
    EXPECT_EQ(ModeOf(dir.File(c.Name)), 0600u);
    EXPECT_EQ(fs::file_size(dir.File(c.Name)), 0u);
  }
  EXPECT_EQ(testsupport::ReadWholeFile(precious), "keep");
  EXPECT_FALSE(fs::exists(dir.File("not-there.txt")));
}

TEST(StatisticsFile, AClaimKeepsOtherUsersOutWhateverTheSpelling) {
  testsupport::TTempDir dir;
  const std::string name = dir.File("x.log");
  const std::string otherSpelling = dir.Path().string() + "/./x.log";
  engine::TFileClaim writer, second, reader;
  ASSERT_TRUE(writer.Claim(name, TClaimUse::cuWrite));
  EXPECT_FALSE(second.Claim(otherSpelling, TClaimUse::cuWrite));
  EXPECT_FALSE(reader.Claim(otherSpelling, TClaimUse::cuRead));
  // Written since it was claimed, and named through a link to its folder.
  testsupport::WriteTextFile(name, "pass 1");
  fs::create_directory_symlink(dir.Path(), dir.File("linked"));
  EXPECT_FALSE(reader.Claim(dir.File("linked/x.log"), TClaimUse::cuRead));
  writer = engine::TFileClaim{};
  EXPECT_TRUE(reader.Claim(otherSpelling, TClaimUse::cuRead));
  EXPECT_TRUE(second.Claim(name, TClaimUse::cuRead)); // readers share a file
  EXPECT_FALSE(writer.Claim(name, TClaimUse::cuWrite));
}

// Each case would have destroyed a file (the input, the output, the target
// of a link) or shared a log with another conversion; the run is refused
// and every file stays as it was.
TEST_F(TTranscodeTest, AStatisticsFileThatWouldHarmAFileOrAnotherRunIsRefused) {
  const std::string input = Clip("in.mp4", ClipOf("mp4", 1));
  const std::string inputBytes = testsupport::ReadWholeFile(input);
  const std::string precious = Dir.File("precious.txt");
  WriteText(precious, "keep");
  const std::string link = Dir.File("link.log");
  fs::create_symlink(precious, link);
  // libx264 writes its statistics itself, a macroblock-tree file beside them.
  const std::string x264Link = Dir.File("x264-0.log.mbtree");
  fs::create_symlink(precious, x264Link);
  engine::TFileClaim otherRun;
  ASSERT_TRUE(otherRun.Claim(Dir.File("busy-0.log"), TClaimUse::cuWrite));
  const std::string output = Dir.File("out.avi");
  const struct {
    std::string Lines;
    std::string Message;
  } cases[] = {
      {"vstats_file=" + input,
       "The statistics file '" + input + "' is the input file '" + input + "'"},
      {"vstats_file=" + output,
       "The statistics file '" + output + "' is the output file '" + output + "'"},
      {"vstats_file=" + link, "fopen fail: " + link},
      {"pass=1\nvcodec=libx264\npasslogfile=" + Dir.File("x264"), "creat file fail: " + x264Link},
      {"pass=1\npasslogfile=" + Dir.File("busy"),
       "The statistics file '" + Dir.File("busy-0.log") +
           "' is in use by another conversion running now; give this one a name of its own"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Lines);
    Session.Prepare();
    Session.SetVerbosity(0);
    OpenInput(input);
    CreateOutput(output, c.Lines);
    EXPECT_EQ(Run(), c.Message);
    EXPECT_FALSE(fs::exists(output));
  }
  EXPECT_TRUE(Logged(link + ": it is a symbolic link"));
  EXPECT_TRUE(Logged(x264Link + ": it is a symbolic link"));
  EXPECT_EQ(testsupport::ReadWholeFile(input), inputBytes);
  EXPECT_EQ(testsupport::ReadWholeFile(precious), "keep");
  EXPECT_FALSE(fs::exists(Dir.File("busy-0.log")));
}

// The statistics file named from the clock: a conversion that starts in
// the same second as another one writes a file of its own.
TEST_F(TTranscodeTest, AStatisticsFileNameTheProgramChoseGetsANumberWhenItIsInUse) {
  OpenInput(Clip("in.mp4", ClipOf("mp4", 1)));
  CreateOutput(Dir.File("out.avi"), "vstats");
  const std::string chosen = Session.VStatsFileName;
  ASSERT_EQ(chosen.substr(chosen.size() - 4), ".log");
  const std::string own = chosen.substr(0, chosen.size() - 4) + "-2.log";
  engine::TFileClaim otherRun;
  ASSERT_TRUE(otherRun.Claim(chosen, TClaimUse::cuWrite));
  const bool ran = Run().empty();
  const bool written = fs::exists(own) && fs::file_size(own) > 0;
  const mode_t mode = ModeOf(own);
  fs::remove(own);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(written);
  EXPECT_EQ(mode, 0600u);
  EXPECT_FALSE(fs::exists(chosen));
}

} // namespace
} // namespace transcodetest
