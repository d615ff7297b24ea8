// The clip generator's command line, run as a process.

#include "tests/support/media_probe.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Result of one run; ExitCode stays -1 when the shell did not exit normally.
struct TRun {
  int ExitCode = -1;
  std::string Out, Err;
};

// The program beside this test's build: ctest names the folder, a direct run
// finds it next to the tests folder.
std::filesystem::path ToolPath() {
  // KV_TOOLS_DIR wins when set; otherwise the path goes two folders up from this test's own
  // executable, then into tools/kvmakeclip.
  if (const char* dir = std::getenv("KV_TOOLS_DIR"))
    return std::filesystem::path(dir) / "kvmakeclip";
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" /
         "kvmakeclip";
}

class KvMakeClip : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::LoadLibrariesOrFail();
    // Stops the test early, showing the path looked at, when the program is not there.
    ASSERT_TRUE(std::filesystem::exists(ToolPath())) << ToolPath();
  }

  // Runs the program in the temporary folder with `arguments` (no quoting
  // needed for the ones these tests pass).
  TRun Run(const std::string& arguments) {
    // Runs through the shell: changing into the temporary folder makes relative output names land
    // there, and both streams go into run.out and run.err in that folder. The two paths are
    // single-quoted; the arguments are pasted unquoted.
    const std::string command = "cd '" + Dir.Path().string() + "' && '" + ToolPath().string() +
                                "' " + arguments + " >run.out 2>run.err";
    const int status = std::system(command.c_str());
    TRun run;
    // A run not ending by exit, e.g. killed by a signal, gives -1; otherwise the exit code from 0
    // to 255.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A missing file reads back as empty.
    run.Out = testsupport::ReadWholeFile(Dir.Path() / "run.out");
    run.Err = testsupport::ReadWholeFile(Dir.Path() / "run.err");
    return run;
  }

  testsupport::TTempDir Dir;
};

TEST_F(KvMakeClip, TheQuickStartCommandWritesATwoSecondMp4) {
  const TRun run = Run("--container mp4 --duration 2 clip.mp4");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "Wrote clip.mp4\n");
  EXPECT_EQ(run.Err, "");
  const testsupport::TMediaInfo media = testsupport::ProbeMedia(Dir.File("clip.mp4"));
  const testsupport::TStreamInfo* video = media.First(AVMEDIA_TYPE_VIDEO);
  const testsupport::TStreamInfo* audio = media.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_TRUE(video && audio);
  EXPECT_EQ(video->Codec, "h264");
  EXPECT_EQ(video->Width, 320);
  EXPECT_EQ(video->Height, 240);
  // 2 s giving 50 frames means the default rate is 25 fps.
  EXPECT_EQ(video->DecodedFrames, 50);
  EXPECT_EQ(audio->Codec, "aac");
  EXPECT_EQ(audio->Channels, 2);
  // Container duration within 0.04 s, one frame at 25 fps.
  EXPECT_NEAR(media.DurationSeconds, 2.0, 0.04);
}

TEST_F(KvMakeClip, PassesEveryOptionToTheClip) {
  const TRun run = Run("--container mpeg --size 160x120 --rate 29.97 --duration 1 --channels 1 "
                       "--sample-rate 48000 --interlaced --subtitles --gop 6 clip.mpg");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const testsupport::TMediaInfo media = testsupport::ProbeMedia(Dir.File("clip.mpg"));
  const testsupport::TStreamInfo* video = media.First(AVMEDIA_TYPE_VIDEO);
  const testsupport::TStreamInfo* audio = media.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_TRUE(video && audio);
  EXPECT_EQ(video->Codec, "mpeg2video");
  EXPECT_EQ(video->Width, 160);
  EXPECT_EQ(video->FrameRate.num, 30000);
  EXPECT_EQ(video->FrameRate.den, 1001);
  // 29.97 is expected to become 30000/1001, and 1 s at that rate gives llround(29.97) = 30 frames.
  EXPECT_EQ(video->DecodedFrames, 30);
  EXPECT_EQ(video->FieldOrder, AV_FIELD_TT);
  EXPECT_EQ(audio->SampleRate, 48000);
  EXPECT_EQ(audio->Channels, 1);
  EXPECT_EQ(media.CountOf(AVMEDIA_TYPE_SUBTITLE), 1);

  // ogg with --no-audio must carry no audio stream.
  ASSERT_EQ(Run("--container ogg --duration 1 --size 160x120 --no-audio video.ogg").ExitCode, 0);
  EXPECT_EQ(testsupport::ProbeMedia(Dir.File("video.ogg")).CountOf(AVMEDIA_TYPE_AUDIO), 0);
  ASSERT_EQ(Run("--container mkv --duration 1 --no-video --audio-codec mp2 sound.mkv").ExitCode, 0);
  const testsupport::TMediaInfo sound = testsupport::ProbeMedia(Dir.File("sound.mkv"));
  EXPECT_EQ(sound.CountOf(AVMEDIA_TYPE_VIDEO), 0);
  EXPECT_EQ(sound.First(AVMEDIA_TYPE_AUDIO)->Codec, "mp2");
}

TEST_F(KvMakeClip, ReplacesAnExistingFileOnlyWhenAsked) {
  // Non-clip content that must survive the refused run.
  testsupport::WriteTextFile(Dir.File("clip.mp4"), "keep me");
  const TRun refused = Run("--duration 1 clip.mp4");
  // Exit 1 for the refused write, unlike the 2 that ExplainsBadCommandLines expects for
  // command-line mistakes.
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_EQ(refused.Err, "kvmakeclip: 'clip.mp4' already exists (--overwrite replaces it)\n");
  EXPECT_EQ(testsupport::ReadWholeFile(Dir.Path() / "clip.mp4"), "keep me");
  const TRun replaced = Run("--duration 1 --overwrite clip.mp4");
  EXPECT_EQ(replaced.ExitCode, 0) << replaced.Err;
  // The replaced file now probes as media with one video stream.
  EXPECT_EQ(testsupport::ProbeMedia(Dir.File("clip.mp4"), false).CountOf(AVMEDIA_TYPE_VIDEO), 1);
}

TEST_F(KvMakeClip, ExplainsBadCommandLines) {
  const std::string hint = "Try 'kvmakeclip --help'.\n";
  // Command-line mistakes give exit 2 and end with the help hint; a spec the generator refuses
  // gives exit 1 with its message after "kvmakeclip: " and no hint.
  struct {
    const char* Arguments;
    int ExitCode;
    std::string Err;
  } const cases[] = {
      {"", 2, "kvmakeclip: no output file given\n" + hint},
      {"--bogus out.mp4", 2, "kvmakeclip: unknown option '--bogus'\n" + hint},
      {"out.mp4 --duration", 2, "kvmakeclip: --duration needs a value\n" + hint},
      {"--size 12 out.mp4", 2,
       "kvmakeclip: --size: '12' is not a picture size (WIDTHxHEIGHT)\n" + hint},
      {"--rate fast out.mp4", 2, "kvmakeclip: --rate: 'fast' is not a frame rate\n" + hint},
      {"--duration 0 out.mp4", 2,
       "kvmakeclip: --duration: the clip must last longer than 0 seconds\n" + hint},
      {"--duration -1 out.mp4", 2,
       "kvmakeclip: --duration: '-1' is not a number of seconds\n" + hint},
      {"--channels two out.mp4", 2,
       "kvmakeclip: --channels: 'two' is not a positive whole number\n" + hint},
      {"a.mp4 b.mp4", 2, "kvmakeclip: more than one output file: 'a.mp4' and 'b.mp4'\n" + hint},
      {"--container webm out.webm", 1,
       "kvmakeclip: Could not write 'out.webm': unknown container 'webm' (known: mp4, mov, mkv, "
       "mpeg, avi, ogg)\n"},
      {"--container avi --subtitles out.avi", 1,
       "kvmakeclip: Could not write 'out.avi': container 'avi' cannot carry a subtitle stream\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments);
    const TRun run = Run(c.Arguments);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_EQ(run.Err, c.Err);
    // Nothing goes to standard output on any error.
    EXPECT_EQ(run.Out, "");
  }
  // No error case leaves any of the named output files behind.
  for (const char* name : {"out.mp4", "a.mp4", "b.mp4", "out.webm", "out.avi"})
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() / name)) << name;
}

TEST_F(KvMakeClip, ShowsHelp) {
  const TRun run = Run("--help");
  EXPECT_EQ(run.ExitCode, 0);
  // rfind at position 0 checks that the help begins with the usage line.
  EXPECT_EQ(run.Out.rfind("Usage: kvmakeclip [options] OUTPUT\n", 0), 0u) << run.Out;
  EXPECT_NE(run.Out.find("--no-video"), std::string::npos);
}

} // namespace
