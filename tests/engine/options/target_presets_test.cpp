/*
 * Tests how the session turns a target name such as "pal-vcd" into codec names, a forced muxer,
 * picture size, frame rate, GOP, rate-control figures, audio settings and muxer options, through
 * SetTarget or, with the norm given apart, ApplyTargetPreset. The fixture prepares the session
 * once and records every log line as "level:text", so tests can check whether and how the norm was
 * announced. Looping tests call Prepare before each case so that nothing set by the previous case
 * carries over. The later tests open generated clips so that the norm comes from the input
 * streams, and the last two create an output to see the preset reach the encoder contexts and
 * muxer options.
 */
#include "engine/session.h"
#include "tests/support/test_support.h"
#include "tools/clipgen/clip_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using engine::FFMpegException;

// A small video-only clip (160x120, 1 s) of the container's codecs.
clipgen::TClipSpec VideoOnlyClip(const std::string& container, AVRational rate = {25, 1}) {
  // SmallClip picks the container's codecs; only the frame rate and the audio are changed, so the
  // input offers nothing but a video stream of the given rate.
  clipgen::TClipSpec spec = testsupport::SmallClip(container);
  spec.FrameRate = rate;
  spec.Audio = false;
  return spec;
}

class TargetPresets : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::LoadLibrariesOrFail();
    Session.Prepare();
    // Joins level and text with a colon, e.g. "1:Assuming PAL for target.", the form that Logged
    // and the vector comparisons below expect.
    Session.OnLog = [this](engine::TCustomFFmpegHlpr&, int level, const std::string& text) {
      LogLines.push_back(std::to_string(level) + ":" + text);
    };
  }

  // CodecDefaults is indexed by media type and dereferenced unchecked, so these two are only
  // called once Prepare has run.
  const AVCodecContext& VideoDefaults() const { return *Session.CodecDefaults[AVMEDIA_TYPE_VIDEO]; }
  const AVCodecContext& AudioDefaults() const { return *Session.CodecDefaults[AVMEDIA_TYPE_AUDIO]; }

  // Opens a generated clip as the session's input.
  void OpenClip(const clipgen::TClipSpec& spec, const std::string& name) {
    const std::string path = Dir.File(name);
    // The clip is written into the temporary folder first, so OpenInputFile reads a real file of
    // the given spec.
    clipgen::WriteClip(path, spec);
    ASSERT_TRUE(Session.OpenInputFile(path)) << Session.ErrorText;
  }

  bool Logged(const std::string& line) const {
    return std::find(LogLines.begin(), LogLines.end(), line) != LogLines.end();
  }

  testsupport::TTempDir Dir;
  // Declared before Session so that it is built first: Session keeps a reference to it from its
  // constructor on.
  std::mutex CodecLock;
  engine::TCustomFFmpegHlpr Session{CodecLock};
  std::vector<std::string> LogLines;
};

TEST_F(TargetPresets, PalVcdSetsEveryValueOfItsTable) {
  // The spaces around the name show that it is trimmed before it is matched.
  Session.SetTarget(" pal-vcd ");

  EXPECT_EQ(Session.VideoCodecName, "mpeg1video");
  EXPECT_EQ(Session.AudioCodecName, "mp2");
  ASSERT_NE(Session.ForcedOutputFormat, nullptr);
  EXPECT_STREQ(Session.ForcedOutputFormat->name, "vcd");
  EXPECT_EQ(Session.FrameWidth, 352);
  EXPECT_EQ(Session.FrameHeight, 288);
  EXPECT_EQ(Session.FrameRate.num, 25);
  EXPECT_EQ(Session.FrameRate.den, 1);
  EXPECT_EQ(VideoDefaults().gop_size, 15);
  EXPECT_EQ(VideoDefaults().bit_rate, 1150000);
  EXPECT_EQ(VideoDefaults().rc_max_rate, 1150000);
  EXPECT_EQ(VideoDefaults().rc_min_rate, 1150000);
  EXPECT_EQ(VideoDefaults().rc_buffer_size, 327680);
  EXPECT_EQ(AudioDefaults().bit_rate, 224000);
  EXPECT_EQ(Session.AudioSampleRate, 44100);
  EXPECT_EQ(Session.AudioChannels, 2);
  EXPECT_EQ(Session.FormatDefaults->packet_size, 2324u);
  ASSERT_NE(Session.PrivateFormatOptions.Get("muxrate"), nullptr);
  EXPECT_STREQ(Session.PrivateFormatOptions.Get("muxrate"), "1411200");
  // An exact float comparison: the preset must store 0.44f as such, not a value computed from
  // other figures.
  EXPECT_EQ(Session.MuxPreload, 0.44f);
  EXPECT_FLOAT_EQ(Session.FrameAspectRatio, 4.0f / 3.0f);
  // With the norm spelled out, no "Assuming ..." line is written.
  EXPECT_TRUE(LogLines.empty()) << "a given norm is not detected";
}

struct TNormCase {
  const char* Target;
  int Width, Height;
  AVRational Rate;
  // A DV norm sets no GOP, so its cases skip that check.
  int Gop; // 0: the preset leaves it alone
  const char* Format;
};

TEST_F(TargetPresets, NormPicksPictureSizeRateAndGop) {
  const TNormCase cases[] = {
      {"ntsc-vcd", 352, 240, {30000, 1001}, 18, "vcd"},
      {"film-vcd", 352, 240, {24000, 1001}, 18, "vcd"},
      {"pal-svcd", 480, 576, {25, 1}, 15, "svcd"},
      {"ntsc-svcd", 480, 480, {30000, 1001}, 18, "svcd"},
      {"pal-dvd", 720, 576, {25, 1}, 15, "dvd"},
      {"film-dvd", 720, 480, {24000, 1001}, 18, "dvd"},
      {"pal-dv", 720, 576, {25, 1}, 0, "dv"},
      {"ntsc-dv50", 720, 480, {30000, 1001}, 0, "dv"},
  };
  for (const TNormCase& c : cases) {
    SCOPED_TRACE(c.Target);
    // Prepare resets the session, so each target is applied to fresh defaults and no case sees the
    // previous one's values.
    Session.Prepare();
    Session.SetTarget(c.Target);
    EXPECT_EQ(Session.FrameWidth, c.Width);
    EXPECT_EQ(Session.FrameHeight, c.Height);
    EXPECT_EQ(Session.FrameRate.num, c.Rate.num);
    EXPECT_EQ(Session.FrameRate.den, c.Rate.den);
    ASSERT_NE(Session.ForcedOutputFormat, nullptr);
    EXPECT_STREQ(Session.ForcedOutputFormat->name, c.Format);
    if (c.Gop) {
      EXPECT_EQ(VideoDefaults().gop_size, c.Gop);
    }
  }
}

TEST_F(TargetPresets, DvPicksThePixelFormatOfTheNormAndLeavesCodecsAlone) {
  const struct {
    const char* Target;
    AVPixelFormat PixFmt;
  } cases[] = {
      {"pal-dv", AV_PIX_FMT_YUV420P},    {"ntsc-dv", AV_PIX_FMT_YUV411P},
      {"film-dv", AV_PIX_FMT_YUV411P},   {"pal-dv50", AV_PIX_FMT_YUV422P},
      {"ntsc-dv50", AV_PIX_FMT_YUV422P},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Target);
    Session.Prepare();
    // Six channels before the call show that DV forces stereo whatever was set.
    Session.AudioChannels = 6;
    Session.SetTarget(c.Target);
    EXPECT_EQ(Session.FramePixFmt, c.PixFmt);
    EXPECT_EQ(Session.AudioSampleRate, 48000);
    EXPECT_EQ(Session.AudioChannels, 2);
    // DV sets no codecs and no aspect: these stay at what Prepare left.
    EXPECT_EQ(Session.VideoCodecName, "");
    EXPECT_EQ(Session.AudioCodecName, "");
    EXPECT_EQ(Session.FrameAspectRatio, 0.0f);
  }
}

TEST_F(TargetPresets, SvcdAndDvdMakeMonoStereoAndKeepMoreChannels) {
  const struct {
    const char* Target;
    int ChannelsBefore, ChannelsAfter;
  } cases[] = {
      {"pal-svcd", 6, 6}, {"pal-svcd", 1, 2}, {"ntsc-dvd", 6, 6},
      {"ntsc-dvd", 1, 2}, {"pal-vcd", 6, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Target) + " " + std::to_string(c.ChannelsBefore));
    Session.Prepare();
    // SVCD and DVD lift mono to stereo but keep six channels, while VCD forces two either way.
    Session.AudioChannels = c.ChannelsBefore;
    Session.SetTarget(c.Target);
    EXPECT_EQ(Session.AudioChannels, c.ChannelsAfter);
  }
}

TEST_F(TargetPresets, SvcdReservesTheScanOffsetOfTheMpeg2Encoder) {
  Session.SetTarget("pal-svcd");
  // The scan offset goes into the private video codec options as the string "1", not into a field
  // of the codec defaults.
  const char* scanOffset = Session.PrivateCodecOptions[AVMEDIA_TYPE_VIDEO].Get("scan_offset");
  ASSERT_NE(scanOffset, nullptr);
  EXPECT_STREQ(scanOffset, "1");
  EXPECT_EQ(VideoDefaults().bit_rate, 2040000);
  // Unlike VCD, SVCD leaves the minimum rate at 0, so the video rate may vary.
  EXPECT_EQ(VideoDefaults().rc_min_rate, 0);
  EXPECT_EQ(Session.FormatDefaults->packet_size, 2324u);
}

TEST_F(TargetPresets, AspectIsSetOnlyWhenNoneWasGiven) {
  Session.SetTarget("pal-dvd");
  EXPECT_FLOAT_EQ(Session.FrameAspectRatio, 16.0f / 9.0f);

  // Prepare clears the 16:9 of the first call, so the 4:3 given next is the only aspect present
  // when the preset runs.
  Session.Prepare();
  Session.SetAspect("4:3");
  Session.SetTarget("pal-dvd");
  EXPECT_FLOAT_EQ(Session.FrameAspectRatio, 4.0f / 3.0f);
}

TEST_F(TargetPresets, DetectsTheNormFromTheFrameRateAndSaysSo) {
  const struct {
    AVRational Rate;
    const char* Fallback;
    int Height;
    AVRational Result;
    const char* Said;
  } cases[] = {
      {{25, 1}, "ntsc", 288, {25, 1}, "PAL"},
      {{30000, 1001}, "pal", 240, {30000, 1001}, "NTSC"},
      {{24000, 1001}, "pal", 240, {30000, 1001}, "NTSC"},
      {{15, 1}, "ntsc", 240, {30000, 1001}, "NTSC"},
      {{15, 1}, "film", 240, {24000, 1001}, "NTSC"},
      {{15, 1}, "pal", 288, {25, 1}, "PAL"},
      {{15, 1}, "anything", 288, {25, 1}, "PAL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Rate.num) + "/" + std::to_string(c.Rate.den) + " " + c.Fallback);
    Session.Prepare();
    LogLines.clear();
    Session.FrameRate = c.Rate;
    // Type, norm and fallback are passed apart, as SetTarget would after splitting the name;
    // "auto" asks for detection.
    Session.ApplyTargetPreset("vcd", "auto", c.Fallback);
    EXPECT_EQ(Session.FrameHeight, c.Height);
    EXPECT_EQ(Session.FrameRate.num, c.Result.num);
    EXPECT_EQ(Session.FrameRate.den, c.Result.den);
    // Exactly one line at level 1, whichever way the norm was found.
    EXPECT_EQ(LogLines,
              std::vector<std::string>{std::string("1:Assuming ") + c.Said + " for target."});
  }
}

TEST_F(TargetPresets, SaysNothingWhenQuietOrWithoutLogHandler) {
  Session.FrameRate = {25, 1};
  // With Verbose at 0 the detected norm is applied without being announced.
  Session.Verbose = 0;
  Session.SetTarget("vcd");
  EXPECT_TRUE(LogLines.empty());

  Session.Prepare();
  // With no handler the preset must still apply: the 288 height shows PAL was detected.
  Session.OnLog = nullptr;
  Session.FrameRate = {25, 1};
  Session.SetTarget("vcd"); // must not call an empty handler
  EXPECT_EQ(Session.FrameHeight, 288);
}

// Neither a frame rate nor an input is present, so automatic detection has nothing to go on.
TEST_F(TargetPresets, AutomaticNormWithoutAnyFrameRateFails) {
  try {
    Session.SetTarget("vcd");
    FAIL() << "no exception";
  } catch (const FFMpegException& e) {
    EXPECT_STREQ(e.what(), "frame_rate is invalid.");
  }
  // The throw comes before any value is applied: the muxer is still unset.
  EXPECT_EQ(Session.ForcedOutputFormat, nullptr);
}

TEST_F(TargetPresets, UnknownTypeAppliesNothing) {
  // "VCD" fails, so type names match case-sensitively; "pal-" leaves an empty type.
  for (const char* target : {"pal-cd", "cd", "VCD", "pal-"}) {
    SCOPED_TRACE(target);
    Session.Prepare();
    // A valid rate makes norm detection succeed, so the failure can only come from the type.
    Session.FrameRate = {25, 1};
    try {
      Session.SetTarget(target);
      FAIL() << "no exception";
    } catch (const FFMpegException& e) {
      EXPECT_STREQ(e.what(), "Unknown target type");
    }
    EXPECT_EQ(Session.ForcedOutputFormat, nullptr);
    EXPECT_EQ(Session.FrameWidth, 0);
    EXPECT_EQ(Session.VideoCodecName, "");
  }
}

TEST_F(TargetPresets, DetectsNtscFromAn29_97Input) {
  OpenClip(VideoOnlyClip("mpeg", {30000, 1001}), "ntsc.mpg");
  // Lines written while the clip was opened are dropped, so Logged sees only what SetTarget says.
  LogLines.clear();

  Session.SetTarget("vcd");
  EXPECT_TRUE(Logged("1:Assuming NTSC for target."));
  EXPECT_EQ(Session.FrameWidth, 352);
  EXPECT_EQ(Session.FrameHeight, 240);
  EXPECT_EQ(Session.FrameRate.num, 30000);
  EXPECT_EQ(Session.FrameRate.den, 1001);
}

TEST_F(TargetPresets, FallsBackToNtscForAnInputOfAnotherRate) {
  // 15 fps is no norm's rate, and VCD's fallback is NTSC.
  OpenClip(VideoOnlyClip("avi", {15, 1}), "slow.avi");
  LogLines.clear();

  Session.SetTarget("vcd");
  EXPECT_TRUE(Logged("1:Assuming NTSC for target."));
  EXPECT_EQ(Session.FrameHeight, 240);
}

TEST_F(TargetPresets, InputStreamsDecideWhenTheFrameRateDoesNot) {
  OpenClip(VideoOnlyClip("mpeg"), "pal.mpg");
  // The input's 25 fps stream wins over the user's 15, and the output rate then follows the norm.
  Session.SetFrameRate("15"); // the user's rate for the output, no norm's rate
  LogLines.clear();

  Session.SetTarget("vcd"); // the fallback would be NTSC
  EXPECT_TRUE(Logged("1:Assuming PAL for target."));
  EXPECT_EQ(Session.FrameHeight, 288);
  EXPECT_EQ(Session.FrameRate.num, 25);
}

TEST_F(TargetPresets, VcdOutputCarriesThePresetIntoEncodersAndMuxer) {
  clipgen::TClipSpec spec;
  spec.Container = "mpeg";
  spec.Width = 320;
  spec.Height = 240;
  spec.DurationSeconds = 1;
  spec.SampleRate = 48000;
  spec.Channels = 1;
  // A 320x240, 48 kHz mono input: every figure checked below differs from it, so each one comes
  // from the preset.
  OpenClip(spec, "in.mpg");

  Session.SetTarget("vcd");
  ASSERT_TRUE(Session.CreateOutputFile(Dir.File("x.mpg"))) << Session.ErrorText;
  ASSERT_EQ(Session.OutputFileCount, 1);
  const engine::TOutputFile& output = Session.OutputFiles[0];
  ASSERT_TRUE(output.Context);
  EXPECT_STREQ(output.Context->oformat->name, "vcd");
  EXPECT_EQ(output.Context->packet_size, 2324u);
  ASSERT_NE(output.MuxerOptions.Get("muxrate"), nullptr);
  EXPECT_STREQ(output.MuxerOptions.Get("muxrate"), "1411200");
  ASSERT_NE(output.MuxerOptions.Get("preload"), nullptr);
  // The 0.44 s preload reaches the muxer in microseconds, as text; the tolerance absorbs float
  // rounding.
  EXPECT_NEAR(std::stod(output.MuxerOptions.Get("preload")), 440000, 1);

  ASSERT_EQ(output.Streams.size(), 2u);
  // The video stream comes first and the audio stream second, in the order the checks below rely
  // on.
  const AVCodecContext& video = *output.Streams[0].Codec;
  EXPECT_EQ(video.codec_id, AV_CODEC_ID_MPEG1VIDEO);
  EXPECT_EQ(video.width, 352);
  EXPECT_EQ(video.height, 288);
  EXPECT_EQ(video.time_base.num, 1);
  // The time base is the reciprocal of the PAL rate the norm chose.
  EXPECT_EQ(video.time_base.den, 25);
  EXPECT_EQ(video.gop_size, 15);
  EXPECT_EQ(video.bit_rate, 1150000);
  EXPECT_EQ(video.rc_max_rate, 1150000);
  EXPECT_EQ(video.rc_min_rate, 1150000);
  EXPECT_EQ(video.rc_buffer_size, 327680);

  const AVCodecContext& audio = *output.Streams[1].Codec;
  EXPECT_EQ(audio.codec_id, AV_CODEC_ID_MP2);
  // The input's 48000 Hz mono becomes the preset's 44100 Hz stereo.
  EXPECT_EQ(audio.sample_rate, 44100);
  EXPECT_EQ(audio.ch_layout.nb_channels, 2);
  EXPECT_EQ(audio.bit_rate, 224000);
}

TEST_F(TargetPresets, SvcdOutputHandsTheScanOffsetToTheMpeg2Encoder) {
  // No input is opened; the output still gets a video stream built from the preset alone.
  Session.SetTarget("pal-svcd");
  ASSERT_TRUE(Session.CreateOutputFile(Dir.File("x.mpg"))) << Session.ErrorText;
  const engine::TOutputFile& output = Session.OutputFiles[0];
  EXPECT_STREQ(output.Context->oformat->name, "svcd");
  ASSERT_FALSE(output.Streams.empty());
  const engine::TOutputStreamSetup& video = output.Streams[0];
  EXPECT_EQ(video.Codec->codec_id, AV_CODEC_ID_MPEG2VIDEO);
  // The scan offset moves from the session's private options into this stream's encoder options.
  ASSERT_NE(video.EncoderOptions.Get("scan_offset"), nullptr);
  EXPECT_STREQ(video.EncoderOptions.Get("scan_offset"), "1");
}

} // namespace
