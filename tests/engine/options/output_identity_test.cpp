// Which files an output writes, told apart by the files on disk rather than
// by their spelling: an output that would overwrite an input (or another
// output) is refused whatever protocol, link or path leads to it; ordinary
// names with a colon are files; a name that cannot be opened says why.
#include "engine/session.h"
#include "tests/engine/options/option_session_fixture.h"
#include "tests/support/test_support.h"
#include "tools/clipgen/clip_generator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the test inside a folder, so that names can be relative to it.
class TWorkingFolder {
public:
  explicit TWorkingFolder(const fs::path& folder) : Previous(fs::current_path()) {
    fs::current_path(folder);
  }
  ~TWorkingFolder() { fs::current_path(Previous); }

private:
  fs::path Previous;
};

class OutputIdentity : public optiontest::TOptionSession {
protected:
  void SetUp() override {
    TOptionSession::SetUp();
    ff::av_log_set_level(AV_LOG_QUIET);
  }

  std::string Clip(const std::string& name) {
    clipgen::TClipSpec spec = testsupport::SmallClip("mkv");
    spec.Width = 64;
    spec.Height = 48;
    spec.DurationSeconds = 0.2;
    return testsupport::MakeClip(Dir, name, spec);
  }

  // A one-picture grey image the image demuxer reads by its extension.
  std::string Picture(const std::string& name) {
    const std::string path = Dir.File(name);
    testsupport::WriteTextFile(path, std::string("P5\n2 2\n255\n") + std::string(4, '\x80'));
    return path;
  }

  testsupport::TTempDir Dir;
};

TEST_F(OutputIdentity, AnOutputThatIsAnInputIsRefusedWhateverTheSpelling) {
  const std::string clip = Clip("h.mkv");
  const std::string picture = Picture("pic1.pgm");
  const std::string still = Picture("still.pgm");
  fs::create_symlink(clip, Dir.File("link.mkv"));
  fs::create_hard_link(clip, Dir.File("hard.mkv"));
  struct TCase {
    std::string Input;  // as opened
    std::string Output; // as created
    std::string Option; // "name=value" applied before the output, or empty
    std::string Source; // the file that must keep its bytes
  };
  const TCase cases[] = {
      {clip, Dir.File("link.mkv"), "", clip},
      {clip, Dir.File("hard.mkv"), "", clip},
      {clip, fs::relative(clip).string(), "", clip},
      {clip, Dir.File("sub/../h.mkv"), "", clip},
      {clip, "file:" + clip, "", clip},
      {"cache:" + clip, clip, "", clip},
      {"async:" + clip, clip, "", clip},
      {"concat:" + clip + "|" + clip, clip, "", clip},
      {"subfile,,start,0,end,0,,:" + clip, clip, "", clip},
      {clip, "md5:" + clip, "", clip},
      {clip, "tee:" + Dir.File("other.mkv") + "|" + clip, "", clip},
      {picture, Dir.File("pic%d.pgm"), "", picture},
      {still, still, "update=1", still},
  };
  fs::create_directory(Dir.File("sub"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Input + " -> " + c.Output);
    Session.Prepare();
    const std::string before = Bytes(c.Source);
    ASSERT_TRUE(Session.OpenInputFile(c.Input)) << Session.ErrorText;
    if (!c.Option.empty())
      Session.SetOption(c.Option.substr(0, c.Option.find('=')),
                        c.Option.substr(c.Option.find('=') + 1));
    EXPECT_FALSE(Session.CreateOutputFile(c.Output));
    EXPECT_EQ(Session.ErrorText,
              "Could not open '" + c.Output + "': it is the input file '" + c.Input + "'");
    EXPECT_EQ(Session.OutputFileCount, 0);
    EXPECT_EQ(Bytes(c.Source), before);
  }
  EXPECT_FALSE(fs::exists(Dir.File("other.mkv")));
}

TEST_F(OutputIdentity, TwoOutputsOfOneFileAreRefused) {
  TWorkingFolder inside(Dir.Path());
  Session.AudioDisable = 1;
  ASSERT_TRUE(Session.CreateOutputFile("out.wav")) << Session.ErrorText;
  for (const std::string& again : {std::string("./out.wav"), Dir.File("out.wav")}) {
    EXPECT_FALSE(Session.CreateOutputFile(again));
    EXPECT_EQ(Session.ErrorText,
              "Could not open '" + again + "': it is the output file 'out.wav' as well");
  }
  EXPECT_EQ(Session.OutputFileCount, 1);
}

TEST_F(OutputIdentity, NamesWithAColonAreFiles) {
  Clip("Show: part 2.mkv");
  TWorkingFolder inside(Dir.Path());
  ASSERT_TRUE(Session.OpenInputFile("Show: part 2.mkv")) << Session.ErrorText;
  ASSERT_TRUE(Session.CreateOutputFile("Show: part 2.avi")) << Session.ErrorText;
  Session.Start(false, platform::TConvertPriority::tpNormal);
  ASSERT_TRUE(Session.FinishedOk);
  EXPECT_TRUE(fs::exists(Dir.File("Show: part 2.avi")));
  // A name of a protocol the libraries have stays a protocol.
  EXPECT_FALSE(Session.CreateOutputFile("http://127.0.0.1:9/nothing.avi"));
}

TEST_F(OutputIdentity, AnOutputThatCannotBeOpenedSaysWhy) {
  AttachLog();
  Session.AudioDisable = 1;
  fs::create_directory(Dir.File("folder.wav"));
  const std::string tooLong = Dir.File(std::string(300, 'n') + ".wav");
  // Root may write almost anywhere, but not into a read-only kernel file.
  const std::string readOnly = getuid() == 0 ? "/sys/kernel/notes.wav" : "/proc/out.wav";
  struct TCase {
    std::string Name;
    std::string Reason;
  };
  const TCase cases[] = {
      {Dir.File("missing/out.wav"),
       Dir.File("missing/out.wav") + ": the folder '" + Dir.File("missing") + "' does not exist"},
      {Dir.File("folder.wav"), Dir.File("folder.wav") + ": it is a folder"},
      {tooLong, tooLong + ": the name is too long"},
      {readOnly, readOnly + ": permission denied"},
  };
  for (const TCase& c : cases) {
    LogLines.clear();
    EXPECT_FALSE(Session.CreateOutputFile(c.Name));
    EXPECT_EQ(Session.ErrorText, "Could not open '" + c.Name + "'" + c.Reason.substr(c.Name.size()));
    ASSERT_FALSE(LogLines.empty());
    EXPECT_EQ(LogLines.back(), optiontest::TLogLine(0, c.Reason));
  }
  EXPECT_EQ(Session.OutputFileCount, 0);
}

} // namespace
