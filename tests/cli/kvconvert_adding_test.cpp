// kvconvert while it adds the files it was given: a stop signal ends the
// adding, and every file that is not converted, whatever the reason, is
// told as such.
#include "tests/cli/kvconvert_fixture.h"
#include "tests/support/test_support.h"

#include <QJsonArray>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <csignal>
#include <set>

namespace {

namespace fs = std::filesystem;
using kvtest::JsonEvents;
using kvtest::KvConvert;

// The names of a folder's files that were opened, as the kernel tells them.
class TOpenedFiles {
public:
  explicit TOpenedFiles(const std::string& folder)
      : Watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(inotify_add_watch(Watch, folder.c_str(), IN_OPEN), 0);
  }
  ~TOpenedFiles() { close(Watch); }
  TOpenedFiles(const TOpenedFiles&) = delete;
  TOpenedFiles& operator=(const TOpenedFiles&) = delete;

  // Waits until a file was opened (false when none was within a minute).
  bool WaitForOne() {
    pollfd ready{Watch, POLLIN, 0};
    if (poll(&ready, 1, 60000) != 1)
      return false;
    Read();
    return !Names.empty();
  }
  // Every name opened so far.
  const std::set<std::string>& All() {
    Read();
    return Names;
  }

private:
  void Read() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = read(Watch, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0)
          Names.insert(event->name);
        at += sizeof(inotify_event) + event->len;
      }
  }

  const int Watch;
  std::set<std::string> Names;
};

// A stop that comes while the files are being added ends the program
// there: the files not yet opened are never opened, nothing is converted
// and every file is told as not converted.
TEST_F(KvConvert, SignalWhileAddingEndsTheAdding) {
  const std::string clip = Clip("clip.mp4", "mp4", 0.2);
  const std::string inputs = Dir.File("inputs");
  fs::create_directory(inputs);
  constexpr int kFiles = 300;
  std::vector<std::string> arguments = {"--json", "-f", "avi", "-o", OutDir};
  for (int i = 0; i < kFiles; ++i) {
    arguments.push_back(inputs + "/clip" + std::to_string(i) + ".mp4");
    fs::create_hard_link(clip, arguments.back());
  }
  TOpenedFiles opened(inputs);
  const auto run = Start(arguments);
  ASSERT_TRUE(opened.WaitForOne());
  run->Signal(SIGTERM);
  EXPECT_EQ(run->Finish(), 130) << run->Err;

  EXPECT_LT(opened.All().size(), static_cast<std::size_t>(kFiles)) << "every file was opened";
  const std::vector<QJsonObject> events = JsonEvents(run->Out);
  ASSERT_FALSE(events.empty());
  const QJsonObject end = events.back();
  ASSERT_EQ(end.value("event").toString(), "batch_end") << run->Out;
  EXPECT_EQ(end.value("exit_status").toInt(), 130);
  EXPECT_EQ(end.value("files").toInt(), kFiles);
  EXPECT_EQ(end.value("converted").toInt(), 0);
  EXPECT_EQ(end.value("unconverted").toArray().size(), kFiles);
  EXPECT_TRUE(fs::is_empty(OutDir));
}

// Every file that is not converted gets its "failed" event, found by the
// file itself whatever its place among the arguments: a text file and a
// broken clip (refused when probed) before and after a folder (refused
// before anything is probed).
TEST_F(KvConvert, JsonTellsEveryFileThatFailed) {
  const std::string text = Dir.File("notes.txt");
  testsupport::WriteTextFile(text, "not a clip\n");
  const std::string folder = Dir.File("folder.mp4");
  fs::create_directory(folder);
  const std::string broken = Dir.File("broken.mp4");
  clipgen::WriteRandomBytes(broken, 20000, 7);
  const std::string clip = Clip("clip.mp4", "mp4");

  EXPECT_EQ(Run({"--json", "-f", "avi", "-o", OutDir, text, folder, clip, broken}), 1) << Err;
  std::vector<std::string> failed, finished;
  for (const QJsonObject& event : JsonEvents(Out)) {
    const std::string input = event.value("input").toString().toStdString();
    if (event.value("event") == "failed") {
      failed.push_back(input);
      EXPECT_FALSE(event.value("reason").toString().isEmpty()) << input;
    } else if (event.value("event") == "finished") {
      finished.push_back(input);
    }
  }
  EXPECT_EQ(failed, (std::vector<std::string>{text, folder, broken})) << Out;
  EXPECT_EQ(finished, std::vector<std::string>{clip}) << Out;
}

// Names read from a list, from a file or from standard input, are the
// lines' bytes: spaces and bytes that are not UTF-8 reach the file system
// as they are, a CR LF line end is not part of the name, empty lines are
// skipped, and the files come after those of the command line.
TEST_F(KvConvert, FromFileReadsOneNameALineFromAFileOrStandardInput) {
  const std::vector<std::string> listed = {"with space.mp4", "bad\xff\xfename.mp4", "crlf.mp4"};
  for (const bool fromStandardInput : {false, true}) {
    SCOPED_TRACE(fromStandardInput ? "standard input" : "list file");
    const std::string folder = Dir.File(fromStandardInput ? "piped" : "listed");
    fs::create_directories(folder);
    for (const std::string& name : listed)
      fs::copy_file(Clip("source.mp4", "mp4", 0.3), folder + "/" + name,
                    fs::copy_options::overwrite_existing);
    const std::string first = Clip(fromStandardInput ? "first-piped.mp4" : "first.mp4", "mp4", 0.3);
    const std::string list = Dir.File(fromStandardInput ? "piped.txt" : "list.txt");
    testsupport::WriteTextFile(list, folder + "/" + listed[0] + "\n\n" + folder + "/" + listed[1] +
                                         "\n" + folder + "/" + listed[2] + "\r\n");
    const std::string output = Dir.File(fromStandardInput ? "out-piped" : "out-listed");
    std::vector<std::string> arguments = {"--json", "-f", "mp3", "-o", output, first};
    if (fromStandardInput) {
      std::string command = "exec \"$0\"";
      for (const std::string& argument : arguments)
        command += " '" + argument + "'";
      testsupport::TProgramRun run(
          "/bin/sh", {"-c", command + " --from-file - < '" + list + "'", KV_CONVERT_PROGRAM});
      EXPECT_EQ(run.Finish(), 0) << run.Err;
      Out = run.Out;
    } else {
      arguments.insert(arguments.end(), {"--from-file", list});
      EXPECT_EQ(Run(arguments), 0) << Err;
    }
    std::vector<std::string> finished;
    for (const QJsonObject& event : JsonEvents(Out))
      if (event.value("event") == "finished")
        finished.push_back(fs::path(event.value("output").toString().toStdString()).filename());
    EXPECT_EQ(finished.size(), listed.size() + 1) << Out;
    for (const std::string& name : {fs::path(first).stem().string() + "(new).mp3",
                                    std::string("with space(new).mp3"),
                                    std::string("bad\xff\xfename(new).mp3"),
                                    std::string("crlf(new).mp3")})
      EXPECT_TRUE(fs::is_regular_file(output + "/" + name)) << name;
  }
}

TEST_F(KvConvert, AListThatCannotBeReadIsAnArgumentError) {
  const std::string missing = Dir.File("missing.txt");
  EXPECT_EQ(Run({"--from-file", missing}), 2);
  EXPECT_EQ(Err, "kvconvert: Could not read the list of files '" + missing +
                     "': No such file or directory\n" + kvtest::kUsage);
  EXPECT_EQ(Out, "");
}

} // namespace
