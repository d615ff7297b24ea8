// What a run must have done before it reports success, and how closely it
// keeps to the limits it was given: a recording time, a size limit, and the
// length of a timestamp gap it fills.
#include "tests/engine/transcode_fixture.h"

#include <filesystem>

namespace transcodetest {
namespace {

namespace fs = std::filesystem;

// Each case asked for work that could not be done; the run says which
// stream got nothing and leaves no file behind.
TEST_F(TTranscodeTest, ARunThatDeliveredNoMediaFailsNamingTheStream) {
  const std::string input = Clip("in.mp4", ClipOf("mp4", 1));
  const struct {
    const char* Output;
    const char* InputLines;
    const char* OutputLines;
    const char* Message;
  } cases[] = {
      {"no-frames.avi", "", "vframes=0", "Output stream #0.0 (video) received no media"},
      {"negative-frames.avi", "", "vframes=-1", "Output stream #0.0 (video) received no media"},
      {"no-audio-frames.mp3", "", "aframes=0", "Output stream #0.0 (audio) received no media"},
      {"one-byte.avi", "", "fs=1", "Output stream #0.0 (video) received no media"},
      {"late.avi", "ss=5", "", "Output stream #0.0 (video) received no media"},
      // The clip is H.264: an MPEG-4 decoder refuses each of its 25 pictures.
      {"wrong-decoder.avi", "vcodec=mpeg4", "",
       "Input stream #0.0 could not be decoded: all of its 25 packets failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Output);
    Session.Prepare();
    Session.SetVerbosity(0);
    const std::string output = Dir.File(c.Output);
    OpenInput(input, c.InputLines);
    CreateOutput(output, c.OutputLines);
    EXPECT_EQ(Run(), c.Message);
    EXPECT_FALSE(Session.FinishedOk);
    EXPECT_FALSE(fs::exists(output));
  }
}

// A recording time ends every stream at the limit, encoded or copied:
// video at the picture that reaches it (25 of 25 fps; a copy loses at most
// the two pictures that its reordering shows after the one it stops at),
// audio within one frame of it (the probe also counts the frame of
// priming that AAC and MP3 encoders put first). Before, the loop ran on
// until the slowest stream got there and the others overshot it (1.15 s).
TEST_F(TTranscodeTest, ARecordingTimeEndsEachStreamAtTheLimit) {
  const std::string input = Clip("in.mp4", ClipOf("mp4", 3));
  const struct {
    const char* Output;
    const char* Lines;
    int LeastPictures;
  } cases[] = {
      {"encoded.avi", "t=1", 25},
      {"encoded.mp4", "t=1", 25},
      {"copied.mkv", "vcodec=copy\nacodec=copy\nt=1", 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Output);
    Session.Prepare();
    Session.SetVerbosity(0);
    const std::string output = Dir.File(c.Output);
    OpenInput(input);
    CreateOutput(output, c.Lines);
    ASSERT_EQ(Run(), "");
    const testsupport::TMediaInfo written = testsupport::ProbeMedia(output);
    const testsupport::TStreamInfo* video = written.First(AVMEDIA_TYPE_VIDEO);
    const testsupport::TStreamInfo* audio = written.First(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    EXPECT_LE(video->DecodedFrames, 25);
    EXPECT_GE(video->DecodedFrames, c.LeastPictures);
    const double audioFrame = 1152.0 / audio->SampleRate; // the longest of these encoders'
    EXPECT_NEAR(audio->DurationSeconds, 1.0 + audioFrame / 2, audioFrame * 1.5);
  }
}

// What a size limit may let past it: the packet that crosses it and the
// container's index written at the end (a few dozen bytes per packet and
// its headers). Before, the muxer's queue and the encoders' held-back
// packets came on top: 146 KB of MP4 and 77 KB of AVI for 50000 bytes.
int64_t AllowedOverLimit(const std::string& path) {
  const medialib::TInputContextPtr file = OpenMedia(path);
  medialib::TPacketPtr packet(ff::av_packet_alloc());
  int64_t largest = 0, packets = 0;
  while (ff::av_read_frame(file.get(), packet.get()) >= 0) {
    largest = std::max<int64_t>(largest, packet->size);
    ++packets;
    ff::av_packet_unref(packet.get());
  }
  return largest + 32 * packets + 2048;
}

TEST_F(TTranscodeTest, ASizeLimitEndsTheFileWithinOnePacketAndItsIndex) {
  const std::string input = Clip("in.mp4", ClipOf("mp4", 3));
  constexpr int64_t kLimit = 50000;
  for (const char* name : {"limited.avi", "limited.mp4"}) {
    SCOPED_TRACE(name);
    Session.Prepare();
    Session.SetVerbosity(0);
    const std::string output = Dir.File(name);
    OpenInput(input);
    CreateOutput(output, "fs=" + std::to_string(kLimit));
    ASSERT_EQ(Run(), "");
    const auto size = static_cast<int64_t>(fs::file_size(output));
    EXPECT_GE(size, kLimit);
    EXPECT_LE(size, kLimit + AllowedOverLimit(output));
    EXPECT_EQ(testsupport::ProbeMedia(output).Streams.size(), 2u);
  }
}

// An input offset of three years before a one-second clip: the gap is kept
// for the discontinuity threshold (10 s, more than the clip lasts), by
// repeated pictures and by the audio clock alike, and the log says so.
// Before, a million duplicated pictures were written until the run was
// killed.
TEST_F(TTranscodeTest, AHugeTimestampGapIsKeptOnlyAsLongAsTheInputJustifies) {
  const std::string output = Dir.File("gap.avi");
  OpenInput(Clip("in.mp4", ClipOf("mp4", 1)), "itsoffset=99999999");
  CreateOutput(output);
  ASSERT_EQ(Run(), "");
  const testsupport::TMediaInfo written = testsupport::ProbeMedia(output);
  EXPECT_NEAR(written.DurationSeconds, 11.0, 0.1);
  const testsupport::TStreamInfo* video = written.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);
  // The first picture held for 10 s (250 frames), then the other 24.
  EXPECT_EQ(video->DecodedFrames, 274);
  for (const char* stream : {"#0.0", "#0.1"})
    EXPECT_TRUE(Logged(std::string("Output stream ") + stream +
                       ": a timestamp gap of 99999999.000 s is kept for 10.000 s only; the "
                       "stream goes on after it"))
        << stream;
}

} // namespace
} // namespace transcodetest
