// The engine's command-line tool, run as a process: exit codes, messages,
// the summary line, and Ctrl-C.

#include "medialib/ff.h"
#include "tests/support/media_probe.h"
#include "tests/support/test_support.h"
#include "tools/clipgen/clip_generator.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path ToolPath() {
  if (const char* dir = std::getenv("KV_TOOLS_DIR"))
    return fs::path(dir) / "kvtranscode";
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "kvtranscode";
}

// One run of the tool: standard output into a file, standard error through
// a pipe that the test reads while the tool runs.
class TToolRun {
public:
  TToolRun(const std::vector<std::string>& arguments, const fs::path& outFile) : OutFile(outFile) {
    int fds[2];
    if (pipe(fds) != 0)
      throw std::runtime_error("pipe failed");
    ErrRead = fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string tool = ToolPath().string();
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& a : arguments)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&Pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0)
      throw std::runtime_error("could not start " + tool);
  }
  ~TToolRun() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
    close(ErrRead);
  }

  // Reads standard error until it holds `text` or ends; false when it ended
  // (or stayed silent for a minute) without it.
  bool WaitForErr(const std::string& text) {
    while (Err.find(text) == std::string::npos)
      if (!ReadSomeErr())
        return false;
    return true;
  }

  void Signal(int number) { kill(Pid, number); }

  // Waits for the end; returns the exit code, -1 when a signal ended the
  // tool or when it hung (a minute without a line), in which case it is
  // killed.
  int Finish() {
    while (ReadSomeErr()) {
    }
    if (!ErrEnded)
      kill(Pid, SIGKILL);
    int status = 0;
    waitpid(Pid, &status, 0);
    if (!ErrEnded)
      status = -1;
    Pid = -1;
    Out = testsupport::ReadWholeFile(OutFile);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Out, Err;

private:
  bool ReadSomeErr() {
    pollfd p{ErrRead, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0)
      return false;
    char buffer[4096];
    const ssize_t n = read(ErrRead, buffer, sizeof buffer);
    ErrEnded = n <= 0;
    if (n <= 0)
      return false;
    Err.append(buffer, static_cast<size_t>(n));
    return true;
  }

  fs::path OutFile;
  pid_t Pid = -1;
  int ErrRead = -1;
  bool ErrEnded = false; // standard error reached its end: the tool is ending
};

class KvTranscode : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::LoadLibrariesOrFail();
    ASSERT_TRUE(fs::exists(ToolPath())) << ToolPath();
  }

  std::string Clip(const std::string& name, double seconds = 2) {
    clipgen::TClipSpec spec;
    spec.DurationSeconds = seconds;
    spec.Width = 160;
    spec.Height = 120;
    const std::string path = Dir.File(name);
    clipgen::WriteClip(path, spec);
    return path;
  }

  int Run(const std::vector<std::string>& arguments) {
    TToolRun run(arguments, Dir.Path() / "run.out");
    const int code = run.Finish();
    Out = run.Out;
    Err = run.Err;
    return code;
  }

  testsupport::TTempDir Dir;
  std::string Out, Err;
};

TEST_F(KvTranscode, WrongArgumentsShowTheUsageWithStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"only-input.mp4"}, {"--in"}, {"--bogus", "in.mp4", "out.mkv"}};
  for (const auto& arguments : cases) {
    EXPECT_EQ(Run(arguments), 2);
    EXPECT_EQ(
        Err.rfind("Usage: kvtranscode [--in NAME=VALUE]... INPUT OUTPUT [NAME=VALUE]...\n", 0), 0u)
        << Err;
    EXPECT_EQ(Out, "");
  }
}

TEST_F(KvTranscode, CopyPrintsTheSummaryAndExitsWith0) {
  const std::string output = Dir.File("out.mkv");
  ASSERT_EQ(Run({Clip("in.mp4"), output, "vcodec=copy", "acodec=copy"}), 0) << Err;
  EXPECT_EQ(Out,
            "frames=50 duration=2.00s size=" + std::to_string(fs::file_size(output)) + " bytes\n");
  EXPECT_NE(Err.find("INFO: Stream mapping:\nINFO:   Stream #0.0 -> #0.0\n"), std::string::npos)
      << Err;
  EXPECT_TRUE(
      std::regex_search(Err, std::regex(R"(\nprogress: frame=50 fps=\d+ q=-1\.0 time=2\.00s )")))
      << Err;
  EXPECT_NE(Err.find("INFO: video:"), std::string::npos) << Err;
}

TEST_F(KvTranscode, InputAndOutputLinesApplyToTheirFiles) {
  const std::string input = Clip("in.mp4");
  // "v=1" before the input lets the library describe it; "vframes" after
  // the output limits the copy.
  ASSERT_EQ(Run({"--in", "v=1", input, Dir.File("out.mkv"), "vcodec=copy", "an", "vframes=10"}), 0)
      << Err;
  EXPECT_EQ(Out.rfind("frames=10 ", 0), 0u) << Out;
  EXPECT_NE(Err.find("Input #0, mov,mp4"), std::string::npos) << Err;
  EXPECT_EQ(testsupport::ProbeMedia(Dir.File("out.mkv")).Streams.size(), 1u);
}

TEST_F(KvTranscode, FailuresExitWith1AndSayWhy) {
  const std::string input = Clip("in.mp4");
  struct TCase {
    std::vector<std::string> Arguments;
    std::string LastLine;
  };
  const TCase cases[] = {
      {{Dir.File("missing.mp4"), Dir.File("out.mkv")},
       Dir.File("missing.mp4") + ": no such file or directory"},
      {{input, Dir.File("out.unknownext")},
       "Unable to find a suitable output format for '" + Dir.File("out.unknownext") + "'"},
      {{input, Dir.File("out.mkv"), "map=0:0"}, "TODO: option - map"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Run(c.Arguments), 1);
    EXPECT_GE(Err.size(), c.LastLine.size() + 1);
    EXPECT_EQ(Err.substr(Err.size() - c.LastLine.size() - 1), c.LastLine + "\n") << Err;
    EXPECT_EQ(Out, "");
  }
}

TEST_F(KvTranscode, WriteErrorExitsWith1) {
  clipgen::TClipSpec spec;
  spec.DurationSeconds = 8; // more than the muxer holds back
  const std::string input = Dir.File("in.mp4");
  clipgen::WriteClip(input, spec);
  EXPECT_EQ(Run({input, "/dev/full", "f=matroska", "vcodec=copy", "acodec=copy"}), 1);
  const std::string last = "av_interleaved_write_frame(): no space left on device\n";
  ASSERT_GE(Err.size(), last.size());
  EXPECT_EQ(Err.substr(Err.size() - last.size()), last);
}

// Each stop signal ends a run whose input is a pipe held open without data
// (only the stop can end it), and the MP4 still gets its index.
TEST_F(KvTranscode, StopSignalsEndARunWaitingForItsInputAndKeepAPlayableOutput) {
  signal(SIGPIPE, SIG_IGN); // a tool that died early must fail the test, not end it
  clipgen::TClipSpec spec = testsupport::SmallClip("mpeg");
  spec.DurationSeconds = 4;
  const std::string clip = testsupport::ReadWholeFile(testsupport::MakeClip(Dir, "clip.mpg", spec));
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    const std::string fifo = Dir.File("in.mpg");
    const std::string output = Dir.File("out.mp4");
    fs::remove(fifo);
    fs::remove(output);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A short probe, so that the run begins on the part written.
    TToolRun run({"--in", "analyzeduration=1000000", fifo, output, "vcodec=copy", "acodec=copy"},
                 Dir.Path() / "run.out");
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    // Three quarters of the clip, then nothing more; the pipe stays open.
    const size_t part = clip.size() * 3 / 4;
    ASSERT_EQ(write(writer, clip.data(), part), static_cast<ssize_t>(part));
    ASSERT_TRUE(run.WaitForErr("Stream mapping:")) << run.Err;
    run.Signal(number);
    const int status = run.Finish();
    close(writer);
    EXPECT_EQ(status, 1) << run.Err;
    const std::string last = "Stopped before the end of the input\n";
    ASSERT_GE(run.Err.size(), last.size()) << run.Err;
    EXPECT_EQ(run.Err.substr(run.Err.size() - last.size()), last);
    EXPECT_EQ(run.Out, "");
    const testsupport::TMediaInfo out = testsupport::ProbeMedia(output);
    const testsupport::TStreamInfo* video = out.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_GT(video->Packets, 0);
    EXPECT_EQ(video->DecodeErrors, 0);
  }
}

// An argument is one option whatever it holds: a line feed in a value does
// not start a second option.
TEST_F(KvTranscode, EachArgumentIsOneOption) {
  const std::string output = Dir.File("out.mkv");
  const std::string title = "x\nvcodec=nonexistentcodec";
  ASSERT_EQ(Run({Clip("in.mp4"), output, "vcodec=copy", "acodec=copy", "title=" + title}), 0)
      << Err;
  AVFormatContext* context = nullptr;
  ASSERT_EQ(ff::avformat_open_input(&context, output.c_str(), nullptr, nullptr), 0);
  const AVDictionaryEntry* entry = ff::av_dict_get(context->metadata, "title", nullptr, 0);
  EXPECT_EQ(entry ? std::string(entry->value) : "", title);
  ff::avformat_close_input(&context);
  EXPECT_EQ(testsupport::ProbeMedia(output).First(AVMEDIA_TYPE_VIDEO)->Codec, "h264");
}

} // namespace
