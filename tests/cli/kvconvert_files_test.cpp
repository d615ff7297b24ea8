// kvconvert and the files that are not its outputs: the --log file, the
// log it never writes unasked, names that are not UTF-8 or look like
// protocols, and outputs that another process or a later input would lose.
#include "tests/cli/kvconvert_fixture.h"

#include <csignal>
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

// The program's working folder for the life of the object: relative names
// are what a user types.
class TWorkingFolder {
public:
  explicit TWorkingFolder(const fs::path& folder) : Previous(fs::current_path()) {
    fs::current_path(folder);
  }
  ~TWorkingFolder() { fs::current_path(Previous); }

private:
  fs::path Previous;
};

// What the JSON events say was written exists, relative to the working
// folder.
void ExpectReportedOutputsExist(const std::string& out) {
  for (const QJsonObject& event : kvtest::JsonEvents(out))
    if (event.value("event").toString() == "finished") {
      EXPECT_TRUE(fs::exists(event.value("output").toString().toStdString())) << out;
    }
}

// An output never takes the name of an input of the batch, whatever their
// order and with --overwrite too: not directly, not through a link.
TEST_F(KvConvert, OutputNeverDestroysALaterInput) {
  const struct {
    const char* What;
    bool Link; // "a(new).avi" is a link to the second input instead
  } cases[] = {{"an input named as the first file's output", false},
               {"a link in the output folder to an input", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string d = Dir.File(c.Link ? "linked" : "named");
    fs::create_directory(d);
    const std::string first = Clip(fs::path(d).filename().string() + "/a.mp4", "mp4");
    std::string second;
    if (c.Link) {
      second = Clip("linked/b.mp4", "mp4");
      fs::create_symlink(second, d + "/a(new).avi");
    } else {
      second = Clip("named/a(new).avi", "avi");
    }
    const std::string secondBytes = testsupport::ReadWholeFile(second);
    ASSERT_EQ(Run({"-j", "1", "-f", "avi", "--overwrite", "-o", d, first, second}), 0) << Err;
    EXPECT_EQ(testsupport::ReadWholeFile(second), secondBytes);
    ExpectDecodes(d + "/a(new1).avi");
    if (c.Link) {
      EXPECT_EQ(FileKind(d + "/a(new).avi"), "link");
    }
  }
}

// Files given are files, and -o is a folder: a colon never makes a name a
// protocol, and every output reported is where it says.
TEST_F(KvConvert, NamesWithAColonAreFiles) {
  Clip("file:x.mp4", "mp4", 1);
  Clip("x.mp4", "mp4", 2);
  Clip("co:lon.mp4", "mp4", 1);
  const TWorkingFolder here(Dir.Path());
  const struct {
    std::vector<std::string> Arguments;
    std::string Output;
  } cases[] = {
      {{"file:x.mp4"}, "file:x(new).mp3"},
      {{"co:lon.mp4"}, "co:lon(new).mp3"},
      {{"-o", "pipe:1", "x.mp4"}, "pipe:1/x(new).mp3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Output);
    std::vector<std::string> arguments = {"--json", "-f", "mp3"};
    arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
    ASSERT_EQ(Run(arguments), 0) << Err;
    ExpectReportedOutputsExist(Out);
    ASSERT_TRUE(fs::exists(c.Output));
    EXPECT_NEAR(testsupport::ProbeMedia("./" + c.Output).DurationSeconds,
                c.Output == "pipe:1/x(new).mp3" ? 2 : 1, 0.2);
    fs::remove(c.Output);
  }
  EXPECT_FALSE(fs::exists("x(new).mp3")) << "file:x.mp4 is not x.mp4";
}

// Names are bytes: one that is not UTF-8 converts and is written beside,
// into a folder whose name is not UTF-8 either; control bytes in a name
// reach the terminal escaped.
TEST_F(KvConvert, NamesThatAreNotUtf8OrHoldControlBytesConvert) {
  const std::string latin = Clip("bad\xff\xfename.mp4", "mp4");
  const std::string escape = Clip("\x1b[31mred.mp4", "mp4");
  const std::string folder = Dir.File("lat\xe9n");
  ASSERT_EQ(Run({"-f", "mp3", "-o", folder, latin, escape}), 0) << Err;
  ExpectDecodes(folder + "/bad\xff\xfename(new).mp3");
  ExpectDecodes(folder + "/\x1b[31mred(new).mp3");
  EXPECT_EQ(Err.find('\x1b'), std::string::npos) << Err;
  EXPECT_NE(Err.find("\\x1b[31mred.mp4"), std::string::npos) << Err;
  EXPECT_NE(Err.find("bad\\xff\\xfename.mp4"), std::string::npos) << Err;
}

// Another program that writes the output's name while the file converts
// keeps its file: the result takes the next name, and that name is the one
// reported.
TEST_F(KvConvert, NameTakenWhileConvertingGetsTheNextName) {
  const std::string input = Clip("clip.mp4", "mp4", 30);
  fs::create_directory(OutDir);
  const auto run = Start({"--json", "-f", "avi", "-o", OutDir, input});
  ASSERT_TRUE(run->WaitForOut("\"event\":\"progress\"")) << run->Out << run->Err;
  // Held while the name is taken, so that the short conversion cannot end
  // before it on a busy machine.
  run->Signal(SIGSTOP);
  const std::string taken = OutDir + "/clip(new).avi";
  testsupport::WriteTextFile(taken, "another program's");
  run->Signal(SIGCONT);
  ASSERT_EQ(run->Finish(), 0) << run->Err;
  EXPECT_EQ(testsupport::ReadWholeFile(taken), "another program's");
  std::string reported;
  for (const QJsonObject& event : kvtest::JsonEvents(run->Out))
    if (event.value("event").toString() == "finished")
      reported = event.value("output").toString().toStdString();
  EXPECT_EQ(reported, OutDir + "/clip(new1).avi");
  ExpectDecodes(OutDir + "/clip(new1).avi");
}

} // namespace
