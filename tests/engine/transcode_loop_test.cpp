// The packet loop: limits (recording time, frame count, file size,
// shortest input), a stop requested from another thread, and inputs or
// outputs that go wrong.
#include "tests/engine/transcode_fixture.h"

#include "engine/worker_thread.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>

#include <signal.h>
#include <sys/resource.h>

namespace transcodetest {
namespace {

namespace fs = std::filesystem;
using testsupport::ProbeMedia;

clipgen::TClipSpec WithoutAudio(clipgen::TClipSpec spec) {
  spec.Audio = false;
  return spec;
}

clipgen::TClipSpec WithoutVideo(clipgen::TClipSpec spec) {
  spec.Video = false;
  return spec;
}

TEST_F(TTranscodeTest, RecordingTimeEndsTheOutputAtThatPosition) {
  const std::string output = Dir.File("out.mkv");
  CopyFile(Clip("in.mp4", ClipOf("mp4", 2)), output, std::string(kCopyAll) + "\nt=1");
  // The loop ends once the output that lags most reaches the time; the
  // other may be a little ahead (reordered pictures, audio chunks).
  const testsupport::TMediaInfo out = ProbeMedia(output);
  const double video = out.First(AVMEDIA_TYPE_VIDEO)->DurationSeconds;
  const double audio = out.First(AVMEDIA_TYPE_AUDIO)->DurationSeconds;
  EXPECT_NEAR(std::min(video, audio), 1.0, 0.05);
  EXPECT_LT(std::max(video, audio), 1.3);
}

TEST_F(TTranscodeTest, VideoFrameLimitStopsAtThatCount) {
  for (const char* lines : {"vcodec=copy\nacodec=copy\nvframes=10", "vframes=10"}) {
    SCOPED_TRACE(lines);
    Session.Prepare();
    Session.SetVerbosity(0);
    const std::string output = Dir.File("out.avi");
    CopyFile(Clip("in.mp4", ClipOf("mp4", 2)), output, lines);
    EXPECT_EQ(ProbeMedia(output).First(AVMEDIA_TYPE_VIDEO)->Packets, 10);
  }
}

TEST_F(TTranscodeTest, ShortestEndsWithTheFirstInputToEnd) {
  const std::string pictures = Clip("pictures.mp4", WithoutAudio(ClipOf("mp4", 2)));
  const std::string sound = Clip("sound.mp4", WithoutVideo(ClipOf("mp4", 1)));
  for (const auto& [shortest, videoSeconds] : {std::pair{false, 2.0}, std::pair{true, 1.0}}) {
    SCOPED_TRACE(shortest);
    Session.Prepare();
    Session.SetVerbosity(0);
    OpenInput(pictures);
    OpenInput(sound);
    const std::string output = Dir.File("out.mkv");
    CreateOutput(output, std::string(kCopyAll) + (shortest ? "\nshortest" : ""));
    ASSERT_EQ(Run(), "");
    const testsupport::TMediaInfo out = ProbeMedia(output);
    ASSERT_EQ(out.Streams.size(), 2u);
    EXPECT_NEAR(out.First(AVMEDIA_TYPE_VIDEO)->DurationSeconds, videoSeconds, 0.15);
  }
}

TEST_F(TTranscodeTest, FileSizeLimitStopsSoonAfterTheLimit) {
  const std::string input = Clip("in.mp4", ClipOf("mp4", 2));
  const std::string output = Dir.File("out.avi");
  CopyFile(input, output, std::string(kCopyAll) + "\nfs=40000");
  // Checked before each packet: the last packet and the index go beyond.
  EXPECT_GT(fs::file_size(output), 40000u);
  EXPECT_LT(fs::file_size(output), 40000u + 20000u);
  const testsupport::TMediaInfo out = ProbeMedia(output);
  const testsupport::TStreamInfo* video = out.First(AVMEDIA_TYPE_VIDEO);
  EXPECT_LT(video->Packets, ProbeMedia(input).First(AVMEDIA_TYPE_VIDEO)->Packets);
  EXPECT_EQ(video->DecodeErrors, 0);
}

// The worker stops on request at the top of its loop and still finishes the
// output: trailer written, every packet decodes.
TEST_F(TTranscodeTest, StopFromAnotherThreadLeavesAPlayableFile) {
  clipgen::TClipSpec spec = ClipOf("mp4", 4);
  spec.Width = 160;
  spec.Height = 120;
  OpenInput(Clip("in.mp4", spec));
  const std::string output = Dir.File("out.mkv");
  CreateOutput(output, kCopyAll);
  Session.ProgressInterval = {};

  std::mutex lock;
  std::condition_variable changed;
  bool progressSeen = false, stopSent = false, terminated = false;
  Session.OnProgress = [&](engine::TCustomFFmpegHlpr&, const engine::TProgressRecord&) {
    std::unique_lock guard(lock);
    progressSeen = true;
    changed.notify_all();
    // Hold the worker here until the stop is on its way, so that the run
    // cannot reach the end of its input first.
    changed.wait(guard, [&] { return stopSent; });
  };
  Session.OnTerminate = [&](engine::TCustomFFmpegHlpr&) {
    std::lock_guard guard(lock);
    terminated = true;
    changed.notify_all();
  };
  engine::TFFmpegThread* worker = Session.Start(true, platform::TConvertPriority::tpNormal);
  ASSERT_NE(worker, nullptr);
  worker->Resume();
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return progressSeen; }));
    Session.Stop();
    stopSent = true;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return terminated; }));
  }
  EXPECT_FALSE(Session.FinishedOk);
  const testsupport::TMediaInfo out = ProbeMedia(output);
  const testsupport::TStreamInfo* video = out.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);
  EXPECT_GT(video->Packets, 0);
  EXPECT_LT(video->Packets, 100);
  EXPECT_EQ(video->DecodeErrors, 0);
}

// Writes the bytes of `part` twice, one after the other, into `target`.
void WriteTwice(const std::string& part, const std::string& target) {
  std::ifstream in(part, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::ofstream(target, std::ios::binary) << bytes << bytes;
}

clipgen::TClipSpec SmallMpegClip() {
  clipgen::TClipSpec spec = ClipOf("mpeg", 1);
  spec.Width = 160;
  spec.Height = 120;
  return spec;
}

// Two program streams one after the other: the second starts its clock
// again, and the file's offset moves by the jump so that the output runs on.
TEST_F(TTranscodeTest, TimestampJumpShiftsTheFileOffset) {
  const std::string twice = Dir.File("twice.mpg");
  WriteTwice(Clip("part.mpg", SmallMpegClip()), twice);

  for (bool copyTs : {false, true}) {
    SCOPED_TRACE(copyTs);
    Session.Prepare();
    Session.SetVerbosity(0);
    Session.Verbose = 3;
    LogLines.clear();
    OpenInput(twice, copyTs ? "copyts" : "");
    const std::string output = Dir.File("out.mkv");
    CreateOutput(output, kCopyAll);
    const std::string result = Run();
    const std::vector<std::string> jumps = LinesStartingWith("timestamp discontinuity ");
    if (copyTs) {
      EXPECT_TRUE(jumps.empty());
      continue;
    }
    ASSERT_EQ(result, "");
    ASSERT_FALSE(jumps.empty());
    EXPECT_TRUE(std::regex_match(jumps[0],
                                 std::regex(R"(timestamp discontinuity -\d+, new offset= -?\d+)")))
        << jumps[0];
    const testsupport::TMediaInfo out = ProbeMedia(output);
    EXPECT_NEAR(out.First(AVMEDIA_TYPE_VIDEO)->DurationSeconds, 2.0, 0.1);
    EXPECT_EQ(out.First(AVMEDIA_TYPE_VIDEO)->DecodeErrors, 0);
  }
}

// Joined program streams re-encoded: where the jump sets the audio clock
// back a little, the encoded audio still goes to the muxer in order (muxers
// that check refused it and ended the run), and both halves are kept.
TEST_F(TTranscodeTest, JoinedFilesConvertWhole) {
  const std::string twice = Dir.File("twice.mpg");
  WriteTwice(Clip("part.mpg", SmallMpegClip()), twice);
  for (const char* name : {"out.avi", "out.mkv"}) {
    SCOPED_TRACE(name);
    Session.Prepare();
    Session.SetVerbosity(0);
    const std::string output = Dir.File(name);
    CopyFile(twice, output, "");
    const testsupport::TMediaInfo out = ProbeMedia(output);
    for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
      const testsupport::TStreamInfo* stream = out.First(type);
      ASSERT_NE(stream, nullptr);
      EXPECT_NEAR(stream->DurationSeconds, 2.0, 0.1);
      EXPECT_EQ(stream->DecodeErrors, 0);
    }
  }
}

// The samples of a 16-bit PCM file, as the demuxer gives them.
std::vector<int16_t> PcmSamples(const std::string& path) {
  medialib::TInputContextPtr context = OpenMedia(path);
  medialib::TPacketPtr packet(ff::av_packet_alloc());
  std::vector<int16_t> samples;
  while (ff::av_read_frame(context.get(), packet.get()) >= 0) {
    const auto* data = reinterpret_cast<const int16_t*>(packet->data);
    samples.insert(samples.end(), data, data + packet->size / 2);
    ff::av_packet_unref(packet.get());
  }
  return samples;
}

// A mono 16-bit WAV file holding `samples`, its header giving `rate`.
void WriteWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate = 8000) {
  const auto le32 = [](uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  std::string file = "RIFF" + le32(36 + bytes) + "WAVEfmt " + le32(16);
  file += std::string("\x01\x00\x01\x00", 4) + le32(rate) + le32(rate * 2);
  file += std::string("\x02\x00\x10\x00", 4) + "data" + le32(bytes);
  file.append(reinterpret_cast<const char*>(samples.data()), bytes);
  testsupport::WriteTextFile(path, file);
}

// The volume is in 256ths: each sample is scaled, rounded half up and held
// within 16 bits, whatever the product of sample and volume.
TEST_F(TTranscodeTest, VolumeScalesEverySampleWithRoundingAndClipping) {
  const std::vector<int16_t> input = {0, 1, -1, 3, -3, 100, -100, 16383, -16384, 20000, 32767, -32768};
  const struct {
    int Volume;
    std::vector<int16_t> Expected;
  } cases[] = {
      {256, input},
      {512, {0, 2, -2, 6, -6, 200, -200, 32766, -32768, 32767, 32767, -32768}},
      {384, {0, 2, -1, 5, -4, 150, -150, 24575, -24576, 30000, 32767, -32768}},
      {128, {0, 1, 0, 2, -1, 50, -50, 8192, -8192, 10000, 16384, -16384}},
      // A million 256ths of a sample above 2147 is beyond what an int holds.
      {1000000, {0, 3906, -3906, 11719, -11719, 32767, -32768, 32767, -32768, 32767, 32767, -32768}},
  };
  // A packet's worth of the pattern, over and over.
  std::vector<int16_t> samples;
  for (int k = 0; k < 400; ++k)
    samples.insert(samples.end(), input.begin(), input.end());
  const std::string wav = Dir.File("in.wav");
  WriteWav(wav, samples);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Volume);
    Session.Prepare();
    Session.SetVerbosity(0);
    const std::string output = Dir.File("vol" + std::to_string(c.Volume) + ".wav");
    CopyFile(wav, output, "acodec=pcm_s16le\nvol=" + std::to_string(c.Volume));
    const std::vector<int16_t> got = PcmSamples(output);
    ASSERT_EQ(got.size(), samples.size());
    for (std::size_t k = 0; k < got.size(); ++k)
      ASSERT_EQ(got[k], c.Expected[k % input.size()]) << "sample " << k;
  }
}

// A damaged header's sample rate is refused before a resampler is built for
// it (its filter grows with the ratio of the rates), and so is one asked for.
TEST_F(TTranscodeTest, SampleRatesNoAudioHasAreNotResampled) {
  const std::string wild = Dir.File("wild.wav");
  WriteWav(wild, std::vector<int16_t>(8000, 100), 538'997'873);
  const std::string normal = Dir.File("normal.wav");
  WriteWav(normal, std::vector<int16_t>(8000, 100));
  const struct {
    std::string Input, Lines, Error;
  } cases[] = {
      {wild, "ar=8000", "Can not resample 1 channels @ 538997873 Hz to 1 channels @ 8000 Hz"},
      {normal, "ar=96000000", "Can not resample 1 channels @ 8000 Hz to 1 channels @ 96000000 Hz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Lines);
    Session.Prepare();
    Session.SetVerbosity(0);
    const std::string output = Dir.File("out.wav");
    OpenInput(c.Input);
    CreateOutput(output, "acodec=pcm_s16le\n" + c.Lines);
    EXPECT_EQ(Run(), c.Error);
    EXPECT_FALSE(fs::exists(output));
  }
}

TEST_F(TTranscodeTest, InputCutInHalfConvertsWhatItHolds) {
  struct TCase {
    const char* Container;
    const char* Name;
    const char* OutputLines;
  };
  for (const TCase& c : {TCase{"mpeg", "in.mpg", kCopyAll}, TCase{"mkv", "in.mkv", kCopyAll},
                         TCase{"mpeg", "in.mpg", ""}}) {
    SCOPED_TRACE(std::string(c.Name) + " " + c.OutputLines);
    Session.Prepare();
    Session.SetVerbosity(0);
    const std::string whole = Clip(c.Name, ClipOf(c.Container, 2));
    const std::string half = Dir.File(std::string("half-") + c.Name);
    clipgen::WriteTruncatedCopy(whole, half, 0.5);
    const std::string output = Dir.File("out.mkv");
    CopyFile(half, output, c.OutputLines);
    const testsupport::TMediaInfo out = ProbeMedia(output);
    const testsupport::TStreamInfo* video = out.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_NEAR(video->DurationSeconds, 1.0, 0.4);
    EXPECT_EQ(video->DecodeErrors, 0);
  }
}

// Damaged packets are skipped with their log line; the run goes on.
TEST_F(TTranscodeTest, DecodingErrorsAreLoggedAndSkipped) {
  const std::string clean = Clip("in.mpg", ClipOf("mpeg", 2));
  std::ifstream in(clean, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  unsigned noise = 3;
  for (int block = 0; block < 20; ++block)
    for (size_t i = bytes.size() / 4 + block * 5000, end = i + 300; i < end; ++i)
      bytes[i] = static_cast<char>((noise = noise * 1103515245 + 12345) >> 16);
  const std::string damaged = Dir.File("damaged.mpg");
  std::ofstream(damaged, std::ios::binary) << bytes;

  const std::string output = Dir.File("out.avi");
  CopyFile(damaged, output, "");
  int errors = 0;
  for (const auto& [level, text] : LogLines)
    if (text.rfind("Error while decoding stream #0.", 0) == 0) {
      EXPECT_EQ(level, 1);
      ++errors;
    }
  EXPECT_GT(errors, 0);
  const testsupport::TMediaInfo out = ProbeMedia(output);
  EXPECT_NEAR(out.First(AVMEDIA_TYPE_VIDEO)->DurationSeconds, 2.0, 0.2);
  EXPECT_EQ(out.First(AVMEDIA_TYPE_VIDEO)->DecodeErrors, 0);
}

TEST_F(TTranscodeTest, InputsThatAreNoMediaAreRefused) {
  const std::string noise = Dir.File("noise.mkv");
  clipgen::WriteRandomBytes(noise, 65536, 7);
  const std::string empty = Dir.File("empty.mp4");
  std::ofstream{empty};
  const std::string folder = Dir.File("folder.avi");
  fs::create_directory(folder);
  const std::pair<std::string, std::string> cases[] = {
      {noise, noise + ": Unknown format"},
      {empty, empty + ": Unknown format"},
      {folder, folder + ": Error while opening file: Is a directory"},
      {Dir.File("missing.mp4"), Dir.File("missing.mp4") + ": no such file or directory"},
  };
  for (const auto& [input, message] : cases) {
    Session.Prepare();
    EXPECT_FALSE(Session.OpenInputFile(input));
    EXPECT_EQ(Session.ErrorText, message);
  }
  EXPECT_EQ(fs::file_size(noise), 65536u); // inputs are never touched
}

// An output that cannot be written ends the run with the muxer's error
// (or the trailer's, when the muxer held every byte back until then); the
// clean-up closes every codec of the run.
TEST_F(TTranscodeTest, WriteErrorOfTheOutputEndsTheRun) {
  // Copied, 8 s of this clip are more than the muxer holds back; re-encoded,
  // a small clip stays in its buffers until the trailer.
  const std::string large = Clip("large.mp4", ClipOf("mp4", 8));
  clipgen::TClipSpec smallSpec = ClipOf("mp4", 1);
  smallSpec.Width = 160;
  smallSpec.Height = 120;
  const std::string small = Clip("small.mp4", smallSpec);
  const struct {
    std::string Input;
    const char* Lines;
    const char* Message;
  } cases[] = {
      {large, "f=matroska\nvcodec=copy\nacodec=copy",
       "av_interleaved_write_frame(): no space left on device"},
      {small, "f=matroska", "av_write_trailer(): no space left on device"},
  };
  for (const auto& [input, lines, message] : cases) {
    SCOPED_TRACE(lines);
    Session.Prepare();
    Session.SetVerbosity(0);
    bool terminated = false;
    Session.OnTerminate = [&](engine::TCustomFFmpegHlpr&) { terminated = true; };
    OpenInput(input);
    CreateOutput("/dev/full", lines);
    EXPECT_EQ(Run(), message);
    EXPECT_TRUE(terminated);
    EXPECT_FALSE(Session.FinishedOk);
    EXPECT_EQ(Session.OpenEncoderCount(), 0);
    EXPECT_EQ(Session.OpenDecoderCount(), 0);
    EXPECT_EQ(Session.OutputFileCount, 0);
  }
}

// Holds the process's file size limit low while it lives: a file written
// beyond it fails with EFBIG (the signal the system would send is ignored).
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &Saved);
    SavedHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = Saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &Saved);
    signal(SIGXFSZ, SavedHandler);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
  rlimit Saved{};
  sighandler_t SavedHandler = SIG_DFL;
};

// A run that fails once its output file holds some bytes removes the file:
// a header that the muxer refused halfway, a file that cannot grow, and a
// whole input read without a packet to write (a start time past the end).
TEST_F(TTranscodeTest, AFailedRunLeavesNoHalfMadeFile) {
  clipgen::TClipSpec withText = ClipOf("mp4", 1);
  withText.Subtitles = true; // timed text, which Matroska does not take
  const std::string textInput = Clip("text.mp4", withText);
  const std::string plainInput = Clip("plain.mp4", ClipOf("mp4", 2));
  const struct {
    const std::string& Input;
    const char* Output;
    const char* Lines;
    rlim_t SizeLimit; // 0: none
    const char* Message;
  } cases[] = {
      {textInput, "text.mkv", "vcodec=copy\nacodec=copy\nscodec=copy", 0,
       "Could not write header for output file #0 (incorrect codec parameters ?)"},
      {plainInput, "plain.avi", kCopyAll, 30000,
       "av_write_trailer(): the avi muxer could not finish output file #0: File too large"},
      {plainInput, "late.avi", "ss=5", 0, "Output stream #0.0 (video) received no media"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Output);
    Session.Prepare();
    Session.SetVerbosity(0);
    const std::string output = Dir.File(c.Output);
    OpenInput(c.Input);
    CreateOutput(output, c.Lines);
    std::string message;
    {
      std::optional<TFileSizeLimit> limit;
      if (c.SizeLimit)
        limit.emplace(c.SizeLimit);
      message = Run();
    }
    EXPECT_EQ(message, c.Message);
    EXPECT_FALSE(Session.FinishedOk);
    EXPECT_FALSE(fs::exists(output)) << fs::file_size(output) << " bytes left";
  }
}

} // namespace
} // namespace transcodetest
