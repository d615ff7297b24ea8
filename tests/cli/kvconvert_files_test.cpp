// kvconvert and the files that are not its outputs: the --log file, the
// log it never writes unasked, names that are not UTF-8 or look like
// protocols, and outputs that another process or a later input would lose.
#include "tests/cli/kvconvert_fixture.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using kvtest::KvConvert;
using kvtest::kUsage;

std::string FileKind(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0)
    return "missing";
  return S_ISLNK(info.st_mode) ? "link" : S_ISCHR(info.st_mode) ? "device" : "file";
}

// --log never replaces what is not a log of this program: a media file
// (what `--log *.mp4` expands to), an input or output of the batch however
// it is spelt, a device. Nothing is converted and the file keeps its bytes.
TEST_F(KvConvert, LogRefusesEveryFileThatIsNotItsOwn) {
  const std::string input = Clip("b.mp4", "mp4");
  const std::string media = Clip("a.mp4", "mp4");
  fs::create_symlink(input, Dir.File("link-to-b.mp4"));
  fs::create_directory(Dir.File("dev"));
  ASSERT_EQ(mknod(Dir.File("dev/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  const std::string plannedOutput = OutDir + "/b(new).avi";
  const std::string notes = Dir.File("notes.txt");
  testsupport::WriteTextFile(notes, "my notes\n");
  const struct {
    std::string Log;
    std::string Error;
  } cases[] = {
      {media, "--log '" + media +
                  "' exists and is not a log of this program; give a new name or remove it"},
      {notes, "--log '" + notes +
                  "' exists and is not a log of this program; give a new name or remove it"},
      {Dir.File("link-to-b.mp4"),
       "--log '" + Dir.File("link-to-b.mp4") + "' is '" + input + "' of the batch, not a log file"},
      {Dir.File("dev/null"), "--log '" + Dir.File("dev/null") + "' is not a regular file"},
      {plannedOutput,
       "--log '" + plannedOutput + "' is '" + plannedOutput + "' of the batch, not a log file"},
  };
  const std::string mediaBytes = testsupport::ReadWholeFile(media);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Log);
    EXPECT_EQ(Run({"-f", "avi", "-o", OutDir, "--log", c.Log, input}), 2);
    EXPECT_EQ(Err, "kvconvert: " + c.Error + "\n" + kUsage);
    EXPECT_FALSE(fs::exists(plannedOutput));
  }
  EXPECT_EQ(testsupport::ReadWholeFile(media), mediaBytes);
  EXPECT_EQ(testsupport::ReadWholeFile(notes), "my notes\n");
  EXPECT_EQ(FileKind(Dir.File("dev/null")), "device");
  EXPECT_EQ(FileKind(Dir.File("link-to-b.mp4")), "link");
}

// An earlier log (through a link, which stays), an empty file and a new
// name take the log; "-" writes it to standard output. A run that fails
// writes no log anywhere else, and none beside the program.
TEST_F(KvConvert, LogGoesWhereItIsAskedAndNowhereElse) {
  const std::string input = Clip("b.mp4", "mp4");
  const std::string broken = Dir.File("broken.mp4");
  testsupport::WriteTextFile(broken, "not a clip");
  const std::string besideProgram = fs::path(KV_CONVERT_PROGRAM).parent_path() / "ConvertLog.log";
  fs::remove(besideProgram);

  const std::string earlier = Dir.File("earlier.log");
  testsupport::WriteTextFile(earlier, "Kelvaro Video Converter log\r\nold line\r\n");
  fs::create_symlink(earlier, Dir.File("link.log"));
  testsupport::WriteTextFile(Dir.File("empty.log"), "");
  for (const std::string& log : {Dir.File("link.log"), Dir.File("empty.log"), Dir.File("new.log")}) {
    SCOPED_TRACE(log);
    fs::remove_all(OutDir);
    EXPECT_EQ(Run({"-f", "mp3", "-o", OutDir, "--log", log, input, broken}), 1) << Err;
    const std::string written = testsupport::ReadWholeFile(log);
    EXPECT_EQ(written.rfind("Kelvaro Video Converter log\r\n", 0), 0u) << written;
    EXPECT_NE(written.find("***File loaded."), std::string::npos) << written;
    EXPECT_EQ(written.find("old line"), std::string::npos);
  }
  EXPECT_EQ(FileKind(Dir.File("link.log")), "link");

  fs::remove_all(OutDir);
  EXPECT_EQ(Run({"-f", "mp3", "-o", OutDir, "--log", "-", input}), 0) << Err;
  EXPECT_NE(Out.find("***File loaded.\n"), std::string::npos) << Out;
  EXPECT_FALSE(fs::exists(Dir.File("-")));

  EXPECT_FALSE(fs::exists(besideProgram));
  EXPECT_FALSE(fs::exists(Dir.File("data/kelvaro-video-converter/ConvertLog.log")));
}

} // namespace
