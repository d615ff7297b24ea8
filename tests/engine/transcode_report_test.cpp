// Progress events, the status line and the final summary of a run.
#include "tests/engine/transcode_fixture.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace transcodetest {
namespace {

namespace fs = std::filesystem;

// Payload bytes of the file's packets by media type.
std::map<AVMediaType, int64_t> PayloadBytes(const std::string& path) {
  medialib::TInputContextPtr context = OpenMedia(path);
  medialib::TPacketPtr packet(ff::av_packet_alloc());
  std::map<AVMediaType, int64_t> bytes;
  while (ff::av_read_frame(context.get(), packet.get()) >= 0) {
    bytes[context->streams[packet->stream_index]->codecpar->codec_type] += packet->size;
    ff::av_packet_unref(packet.get());
  }
  return bytes;
}

TEST_F(TTranscodeTest, ProgressEventsOfAVideoCopy) {
  const std::string input = Clip("in.mp4", ClipOf("mp4", 2));
  const std::string output = Dir.File("out.mkv");
  RecordProgress();
  Session.ProgressInterval = {};
  OpenInput(input);
  const int totalMs = Session.TotalOutputDuration;
  CreateOutput(output, kCopyAll);
  ASSERT_EQ(Run(), "");

  ASSERT_GE(Progress.size(), 2u);
  int lastFrame = 0;
  int64_t lastSize = 0;
  for (const engine::TProgressRecord& e : Progress) {
    EXPECT_GE(e.FrameNumber, lastFrame);
    lastFrame = e.FrameNumber;
    // What was written counts, whether it is on disk yet or still waits in
    // the output's buffer.
    EXPECT_GE(e.WrittenBytes, lastSize);
    lastSize = e.WrittenBytes;
    if (e.ConvertedMs > 0) {
      EXPECT_GT(e.WrittenBytes, 0) << "at " << e.ConvertedMs << " ms";
    }
    EXPECT_GE(e.FramesPerSecond, 0);
    EXPECT_EQ(e.Quality, -1.0f); // a copied stream has no quantiser
    EXPECT_EQ(e.TotalOutputMs, totalMs);
    EXPECT_GE(e.ConvertedMs, 0);
    EXPECT_LE(e.ConvertedMs, 2100);
  }
  const engine::TProgressRecord& final = Progress.back();
  EXPECT_EQ(final.FrameNumber, 50);
  EXPECT_NEAR(final.ConvertedMs, 2000, 40);
  EXPECT_EQ(final.WrittenBytes, static_cast<int64_t>(fs::file_size(output)));
  EXPECT_NEAR(final.BitRateKbps, final.WrittenBytes * 8.0 / (final.ConvertedMs / 1000.0) / 1000,
              final.BitRateKbps * 0.01);
  EXPECT_NEAR(totalMs, 2000, 50);

  // With OnProgress listening, no status line reaches the log; the summary
  // does, with the payload of each kind.
  EXPECT_TRUE(LinesStartingWith("frame=").empty());
  const std::vector<std::string> summary = LinesStartingWith("video:");
  ASSERT_EQ(summary.size(), 1u);
  // Whole kilobytes of each kind's payload, the overhead in per cent with
  // six decimals, a CR LF.
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(summary[0], parts,
                               std::regex("video:(\\d+)kB audio:(\\d+)kB global headers:0kB "
                                          "muxing overhead (-?\\d+\\.\\d{6})%\r\n")))
      << summary[0];
  std::map<AVMediaType, int64_t> payload = PayloadBytes(input);
  EXPECT_NEAR(std::stod(parts[1].str()), payload[AVMEDIA_TYPE_VIDEO] / 1024.0, 0.5);
  EXPECT_NEAR(std::stod(parts[2].str()), payload[AVMEDIA_TYPE_AUDIO] / 1024.0, 0.5);
  const double size = static_cast<double>(fs::file_size(output));
  const double raw = static_cast<double>(payload[AVMEDIA_TYPE_VIDEO] + payload[AVMEDIA_TYPE_AUDIO]);
  EXPECT_NEAR(std::stod(parts[3].str()), 100 * (size - raw) / raw, 0.000001);
  EXPECT_EQ(LogLines.back().second, summary[0]);
}

TEST_F(TTranscodeTest, AudioOnlyProgressHasNoPictureFigures) {
  clipgen::TClipSpec spec = ClipOf("mp4", 2);
  spec.Video = false;
  RecordProgress();
  Session.ProgressInterval = {};
  CopyFile(Clip("in.mp4", spec), Dir.File("out.mkv"), "acodec=copy");
  ASSERT_FALSE(Progress.empty());
  for (const engine::TProgressRecord& e : Progress) {
    EXPECT_EQ(e.FrameNumber, -1);
    EXPECT_EQ(e.FramesPerSecond, -1);
    EXPECT_EQ(e.Quality, -1.0f);
    EXPECT_GE(e.WrittenBytes, 0);
    // Before a packet has a positive end, the position is 0, not a huge one.
    EXPECT_GE(e.ConvertedMs, 0);
    EXPECT_LE(e.ConvertedMs, 2100);
  }
  EXPECT_NEAR(Progress.back().ConvertedMs, 2000, 50);
  EXPECT_GT(Progress.back().BitRateKbps, 0);
}

// The copy of a file cut inside a group of pictures writes audio before the
// first key frame of the video: nothing is reported until that picture.
TEST_F(TTranscodeTest, NoProgressBeforeTheFirstPicture) {
  clipgen::TClipSpec spec = ClipOf("mpeg", 2);
  spec.GopSize = 25;
  const std::string whole = Clip("whole.mpg", spec);
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const std::string input = Dir.File("cut.mpg");
  std::ofstream(input, std::ios::binary)
      .write(bytes.data() + bytes.size() / 5,
             static_cast<std::streamsize>(bytes.size() - bytes.size() / 5));
  RecordProgress();
  Session.ProgressInterval = {};
  CopyFile(input, Dir.File("out.mkv"));
  ASSERT_FALSE(Progress.empty());
  for (const engine::TProgressRecord& e : Progress)
    EXPECT_GE(e.FrameNumber, 1);
}

// The run itself fails: its video stream received nothing.
TEST_F(TTranscodeTest, NoReportAtAllWhenTheVideoNeverGetsAPicture) {
  RecordProgress();
  OpenInput(Clip("in.mp4", ClipOf("mp4", 1)));
  CreateOutput(Dir.File("out.mkv"), std::string(kCopyAll) + "\nvframes=0");
  EXPECT_EQ(Run(), "Output stream #0.0 (video) received no media");
  EXPECT_TRUE(Progress.empty());
  EXPECT_TRUE(LinesStartingWith("video:").empty());
  EXPECT_TRUE(LinesStartingWith("frame=").empty());
}

// Without OnProgress the figures become a status line at level 1: only the
// final one at verbosity 0, every report above it, with the duplicate and
// drop counts above 1.
TEST_F(TTranscodeTest, StatusLinesWhenOnlyTheLogListens) {
  const std::string input = Clip("in.mp4", ClipOf("mp4", 2));
  const std::regex finalLine(
      R"(frame=   50 fps=\s*\d+ q=-1\.0 Lsize=\s+\d+kB time=2\.0\d bitrate=\s*\d+\.\dkbits/s)");
  for (int verbosity : {0, 2}) {
    SCOPED_TRACE(verbosity);
    Session.Prepare();
    Session.SetVerbosity(verbosity);
    Session.ProgressInterval = {};
    LogLines.clear();
    CopyFile(input, Dir.File("out.mkv"));
    std::vector<std::pair<int, std::string>> status;
    for (const auto& line : LogLines)
      if (line.second.rfind("frame=", 0) == 0)
        status.push_back(line);
    ASSERT_FALSE(status.empty());
    for (const auto& line : status)
      EXPECT_EQ(line.first, 1);
    std::string last = status.back().second;
    if (verbosity > 1) {
      ASSERT_GE(status.size(), 2u);
      const std::string counts = " dup=0 drop=0";
      ASSERT_GE(last.size(), counts.size());
      EXPECT_EQ(last.substr(last.size() - counts.size()), counts);
      last.resize(last.size() - counts.size());
    } else {
      EXPECT_EQ(status.size(), 1u);
    }
    EXPECT_TRUE(std::regex_match(last, finalLine)) << last;
  }
}

// A re-encoded picture reports the encoder's quantiser; with "psnr" the
// line carries the plane errors, with "qphist" the histogram of the one
// report made.
TEST_F(TTranscodeTest, StatusLineOfAReEncodedPicture) {
  Session.ProgressInterval = std::chrono::hours(24); // only the final report
  CopyFile(Clip("in.mp4", ClipOf("mp4", 1)), Dir.File("out.avi"), "qscale=5\npsnr\nqphist\nan");
  const std::vector<std::string> status = LinesStartingWith("frame=");
  ASSERT_EQ(status.size(), 1u);
  const std::regex line(R"(frame=   25 fps=\s*\d+ q=5\.0 L00000100000000000000000000000000)"
                        R"(PSNR=Y:\d+\.\d\d U:\d+\.\d\d V:\d+\.\d\d \*:\d+\.\d\d size=.*)");
  EXPECT_TRUE(std::regex_match(status[0], line)) << status[0];

  RecordProgress();
  Session.Prepare();
  Session.SetVerbosity(0);
  Session.ProgressInterval = {};
  CopyFile(Clip("in.mp4", ClipOf("mp4", 1)), Dir.File("out.avi"), "qscale=5\nan");
  ASSERT_FALSE(Progress.empty());
  EXPECT_FLOAT_EQ(Progress.back().Quality, 5.0f);
}

} // namespace
} // namespace transcodetest
