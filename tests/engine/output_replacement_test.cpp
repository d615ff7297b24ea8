// An output name that already holds a file, or a link to one: only a run
// that finished replaces what is there, and no run leaves a file of its own
// beside it.
#include "tests/engine/transcode_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace transcodetest {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

TEST_F(TTranscodeTest, OnlyAFinishedRunReplacesAnExistingOutput) {
  const std::string input = Clip("in.mp4", ClipOf("mp4", 1));
  const struct {
    const char* Name;
    bool Link; // the output's name is a link to a file in another folder
    const char* Lines;
    const char* Message; // "": the run finishes
  } cases[] = {
      // The header is written, then the run finds nothing to encode.
      {"failed run over a file", false, "ss=5", "Output stream #0.0 (video) received no media"},
      {"failed run over a link", true, "ss=5", "Output stream #0.0 (video) received no media"},
      {"finished run over a file", false, kCopyAll, ""},
      {"finished run over a link", true, kCopyAll, ""},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string folder = Dir.File("case" + std::to_string(++number));
    fs::create_directories(folder + "/keep");
    const std::string output = folder + "/old.avi";
    const std::string target = c.Link ? folder + "/keep/precious.avi" : output;
    testsupport::WriteTextFile(target, "old bytes");
    if (c.Link)
      fs::create_symlink("keep/precious.avi", output);
    const std::set<std::string> before = Entries(folder);

    Session.Prepare();
    Session.SetVerbosity(0);
    OpenInput(input);
    CreateOutput(output, c.Lines);
    EXPECT_EQ(Run(), c.Message);

    if (c.Link) {
      ASSERT_TRUE(fs::is_symlink(output)) << "the link is kept";
      EXPECT_EQ(fs::read_symlink(output), "keep/precious.avi");
    }
    if (*c.Message) {
      EXPECT_EQ(testsupport::ReadWholeFile(target), "old bytes");
    } else {
      const testsupport::TMediaInfo result = testsupport::ProbeMedia(output);
      EXPECT_EQ(result.Format, "avi");
      EXPECT_EQ(result.Streams.size(), 2u);
    }
    EXPECT_EQ(Entries(folder), before) << "no file of the run is left beside the output";
    EXPECT_EQ(Entries(folder + "/keep"),
              c.Link ? std::set<std::string>{"precious.avi"} : std::set<std::string>{});
  }
}

} // namespace
} // namespace transcodetest
