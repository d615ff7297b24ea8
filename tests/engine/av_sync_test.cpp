// Audio and video kept in step on real mismatches between input and output:
// frame rates that differ, sample rates and channel counts that differ, and
// audio that starts late.
#include "platform/text_format.h"
#include "tests/engine/transcode_fixture.h"

namespace {

class AvSyncTest : public transcodetest::TTranscodeTest {
protected:
  testsupport::TMediaInfo Convert(const clipgen::TClipSpec& spec, const std::string& output,
                                  const std::string& lines) {
    const std::string input = Clip("in." + spec.Container, spec);
    OpenInput(input);
    CreateOutput(Dir.File(output), lines);
    Session.Verbose = 3; // the drop, dup and silence lines
    EXPECT_EQ(Run(), "");
    EXPECT_TRUE(Session.FinishedOk);
    return testsupport::ProbeMedia(Dir.File(output));
  }
};

TEST_F(AvSyncTest, FrameRatesThatDifferDropPictures) {
  struct TCase {
    AVRational InputRate;
    const char* OutputRate;
    int InputFrames, OutputFrames;
  } cases[] = {
      {{25, 1}, "12.5", 25, 13},     // every second picture goes
      {{30000, 1001}, "25", 30, 25}, // one in six goes
  };
  for (const TCase& c : cases) {
    clipgen::TClipSpec spec = testsupport::SmallClip("mp4");
    spec.FrameRate = c.InputRate;
    spec.Audio = false;
    const testsupport::TMediaInfo info =
        Convert(spec, "out.avi", std::string("vcodec=mpeg4\nr=") + c.OutputRate);
    const testsupport::TStreamInfo& video = *info.First(AVMEDIA_TYPE_VIDEO);
    EXPECT_NEAR(video.DecodedFrames, c.OutputFrames, 1) << c.OutputRate;
    EXPECT_NEAR(Session.FramesDrop, c.InputFrames - c.OutputFrames, 1) << c.OutputRate;
    EXPECT_EQ(Session.FramesDup, 0);
    // A picture may lag up to 1.1 frame periods before it is dropped.
    EXPECT_NEAR(video.DurationSeconds, 1.0, 2 / std::stod(c.OutputRate)) << c.OutputRate;
    EXPECT_EQ(static_cast<int>(LinesStartingWith("*** drop!").size()), Session.FramesDrop);
    Session.Prepare();
    Session.SetVerbosity(0);
    LogLines.clear();
  }
}

TEST_F(AvSyncTest, AHigherOutputRateDuplicatesPicturesOnlyWithTheFirstMethod) {
  struct TCase {
    const char* Lines;
    int Frames, Dups;
  } cases[] = {
      // Ten pictures a second become 25; the last one is not stretched to
      // the end of its period.
      {"vsync=1", 23, 13},
      {"vsync=2", 10, 0}, // timestamps follow the input, nothing is repeated
      {"vsync=0", 10, 0},
      {"vsync=1\nvframes=12", 12, -1}, // the frame limit cuts a repeat short
  };
  for (const TCase& c : cases) {
    clipgen::TClipSpec spec = testsupport::SmallClip("mp4");
    spec.Audio = false;
    spec.FrameRate = {10, 1};
    const testsupport::TMediaInfo info =
        Convert(spec, "out.avi", std::string("vcodec=mpeg4\nr=25\n") + c.Lines);
    const testsupport::TStreamInfo& video = *info.First(AVMEDIA_TYPE_VIDEO);
    EXPECT_NEAR(video.DecodedFrames, c.Frames, 1) << c.Lines;
    if (c.Dups >= 0) {
      EXPECT_NEAR(Session.FramesDup, c.Dups, 2) << c.Lines;
    }
    EXPECT_EQ(Session.FramesDrop, 0) << c.Lines;
    int logged = 0;
    for (const std::string& line : LinesStartingWith("*** "))
      logged += std::stoi(line.substr(4));
    EXPECT_EQ(logged, Session.FramesDup) << c.Lines;
    Session.Prepare();
    Session.SetVerbosity(0);
    LogLines.clear();
  }
}

TEST_F(AvSyncTest, LateAudioIsPaddedWithSilenceSoBothStreamsLastAlike) {
  struct TCase {
    double AudioStart;
    int MinSilenceLines; // a gap above 131072 bytes is filled over several packets
  } cases[] = {{0.4, 1}, {1.0, 2}};
  for (const TCase& c : cases) {
    clipgen::TClipSpec spec = testsupport::SmallClip("mkv");
    spec.DurationSeconds = 1.6;
    spec.AudioStartSeconds = c.AudioStart;
    const testsupport::TMediaInfo info =
        Convert(spec, "out.mkv", "vcodec=mpeg4\nacodec=pcm_s16le\nasync=1");
    const testsupport::TStreamInfo& video = *info.First(AVMEDIA_TYPE_VIDEO);
    const testsupport::TStreamInfo& audio = *info.First(AVMEDIA_TYPE_AUDIO);
    EXPECT_NEAR(audio.DurationSeconds, video.DurationSeconds, 0.05) << c.AudioStart;
    EXPECT_GE(static_cast<int>(LinesStartingWith("adding ").size()), c.MinSilenceLines);
    Session.Prepare();
    Session.SetVerbosity(0);
    LogLines.clear();
  }
}

TEST_F(AvSyncTest, SampleRateAndChannelChangesKeepTheLength) {
  struct TCase {
    int Rate, Channels;
    const char* Codec;
  } cases[] = {{48000, 1, "mp2"}, {22050, 6, "aac"}};
  for (const TCase& c : cases) {
    clipgen::TClipSpec spec = testsupport::SmallClip("mp4");
    spec.Video = false;
    const testsupport::TMediaInfo info =
        Convert(spec, std::string("out.") + c.Codec,
                platform::FormatText("vn\nacodec=%s\nar=%d\nac=%d", c.Codec, c.Rate, c.Channels));
    const testsupport::TStreamInfo& audio = *info.First(AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(audio.SampleRate, c.Rate);
    EXPECT_EQ(audio.Channels, c.Channels);
    EXPECT_EQ(audio.DecodeErrors, 0);
    // The input's AAC decodes to 1.02 s; the output adds its own priming.
    EXPECT_NEAR(audio.DurationSeconds, 1.02, 0.1) << c.Codec;
    Session.Prepare();
    Session.SetVerbosity(0);
  }
}

} // namespace
