/*
 * Tests how a converter output record reaches an engine session. ApplyOutputOptions copies each
 * field of TOutputOptions onto the session's settings and its per-type codec defaults. ApplyTarget
 * then lays a VCD, SVCD or DVD preset over the result, with the preset picked by norm, frame rate
 * and fallback. Timestamps given as TDaysSince1899 become Unix seconds in the local zone's
 * standard offset. SetUp gives each test a freshly prepared session and a default record, and
 * TTimeZone swaps TZ only for the tests that depend on the zone.
 */
#include "converter/task_options.h"
#include "platform/time_zone.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>

namespace {

using converter::TDaysSince1899;
using converter::TOutputOptions;
using converter::TTarget;
using converter::TTargetNorm;
using engine::FFMpegException;

// Sets TZ for one test and puts the process's zone back afterwards.
class TTimeZone {
public:
  explicit TTimeZone(const char* zone) {
    // The pointer getenv returns may not survive the setenv below, so the old value is copied into
    // a string first.
    if (const char* old = std::getenv("TZ"))
      Saved = old;
    setenv("TZ", zone, 1);
    // Without tzset the C library keeps converting with the zone it read before, and the test
    // would see the old offset.
    tzset();
  }
  ~TTimeZone() {
    // An unset TZ is not the same as an empty one, so a zone that was absent is removed again
    // rather than set to an empty string.
    if (Saved)
      setenv("TZ", Saved->c_str(), 1);
    else
      unsetenv("TZ");
    // This re-reads the restored zone so later tests convert with the process's own zone again.
    tzset();
  }

private:
  // Holds no value when TZ was not set at all.
  std::optional<std::string> Saved;
};

class TaskOptions : public ::testing::Test {
protected:
  // Libraries are loaded before Prepare touches the session. InitOutputOptions gives the record
  // its defaults, so a test sets only the fields it checks.
  void SetUp() override {
    testsupport::LoadLibrariesOrFail();
    Session.Prepare();
    converter::InitOutputOptions(Options);
  }

  // Bit rates, GOP size and rate-control limits land in these per-type codec contexts rather than
  // on the session, so tests read them here.
  const AVCodecContext& VideoDefaults() const { return *Session.CodecDefaults[AVMEDIA_TYPE_VIDEO]; }
  const AVCodecContext& AudioDefaults() const { return *Session.CodecDefaults[AVMEDIA_TYPE_AUDIO]; }

  // Declared before Session because Session takes this mutex at construction, and members are
  // initialised in declaration order.
  std::mutex CodecLock;
  engine::TCustomFFmpegHlpr Session{CodecLock};
  TOutputOptions Options;
};

TEST_F(TaskOptions, ARecordWithOnlyAFormatSetsTheFormatAndTheAlwaysAppliedFields) {
  // Start from a record that had everything set, as a reused record would.
  Options.FrameSize = "640x480";
  Options.GopSize = 12;
  Options.Title = "old";
  Options.Target = TTarget::tgDvd;
  // Resetting a record that was filled first shows InitOutputOptions clears every earlier value,
  // not just the unset ones.
  converter::InitOutputOptions(Options);
  Options.FileName = "/tmp/out.avi";
  Options.OutputFormat = "avi";

  // These are set beforehand so the test can tell which settings ApplyOutputOptions overwrites
  // unconditionally (languages, CopyTs, pad colour) from those it leaves when the field is unset.
  Session.AudioLanguage = "eng";
  Session.SubtitleLanguage = "fre";
  Session.CopyTs = true;
  Session.FrameWidth = 320;
  Session.FrameHeight = 240;
  Session.AudioChannels = 6;
  Session.AudioSampleRate = 22050;
  const std::chrono::sys_seconds timestamp(std::chrono::seconds(12345));
  Session.RecTimestamp = timestamp;

  converter::ApplyOutputOptions(Session, Options);
  // After InitOutputOptions the target is none, so ApplyTarget must leave the 320x240 frame size
  // untouched.
  converter::ApplyTarget(Session, Options);

  ASSERT_NE(Session.ForcedOutputFormat, nullptr);
  EXPECT_STREQ(Session.ForcedOutputFormat->name, "avi");
  EXPECT_EQ(Session.AudioLanguage, "");
  EXPECT_EQ(Session.SubtitleLanguage, "");
  EXPECT_FALSE(Session.CopyTs);
  EXPECT_EQ(Session.PadColor, (std::array<int, 3>{0, 128, 128})); // black

  // Everything else kept its value.
  EXPECT_TRUE(Session.OptionNames.empty()) << Session.OptionNames.front();
  EXPECT_EQ(Session.PrivateFormatOptions.Count(), 0);
  EXPECT_EQ(Session.FrameWidth, 320);
  EXPECT_EQ(Session.FrameHeight, 240);
  EXPECT_EQ(Session.AudioChannels, 6);
  EXPECT_EQ(Session.AudioSampleRate, 22050);
  EXPECT_EQ(Session.RecTimestamp, timestamp);
  EXPECT_EQ(Session.FrameRate.den, 0);
  EXPECT_EQ(Session.FrameAspectRatio, 0.0f);
  EXPECT_EQ(Session.MuxPreload, 0.5f);
  EXPECT_EQ(Session.MuxMaxDelay, 0.7f);
  EXPECT_EQ(Session.AudioVolume, 256);
  EXPECT_EQ(Session.AudioDisable, 0);
  EXPECT_EQ(Session.VideoDisable, 0);
  EXPECT_EQ(Session.SubtitleDisable, 0);
  EXPECT_EQ(Session.VideoCodecName, "");
  EXPECT_EQ(Session.AudioCodecName, "");
  EXPECT_EQ(Session.CropTop + Session.CropBottom + Session.CropLeft + Session.CropRight, 0);
  EXPECT_EQ(Session.PadTop + Session.PadBottom + Session.PadLeft + Session.PadRight, 0);
  EXPECT_EQ(Session.RecordingTime, 0);
  EXPECT_EQ(Session.TotalOutputDuration, -1);
  EXPECT_EQ(Session.Year, 0);
  EXPECT_EQ(Session.Track, 0);
  EXPECT_EQ(Session.Title, "");
  EXPECT_EQ(Session.Genre, "");
}

TEST_F(TaskOptions, EveryFieldReachesItsSessionSetting) {
  Options.PacketSize = 4096;
  Options.MuxRate = 2000000;
  Options.MuxDelay = 0.3f;
  Options.MuxPreload = 0.2f;
  Options.AudioCodec = "mp2";
  Options.DisableAudio = true;
  Options.AudioVolume = 0;
  Options.AudioChannels = 1;
  Options.AudioSampleRate = 22050;
  Options.AudioBitRate = 128000;
  Options.AudioBitRateTolerance = 4000;
  Options.AudioLanguage = "eng";
  // "copy" sets VideoStreamCopy, not a codec name.
  Options.VideoCodec = "copy";
  Options.DisableVideo = true;
  Options.FrameRate = "15";
  Options.FrameSize = "640x480";
  Options.AspectRatio = "16:9";
  Options.CropTop = 2;
  Options.CropBottom = 4;
  Options.CropLeft = 6;
  Options.CropRight = 8;
  Options.PadTop = 10;
  Options.PadBottom = 12;
  Options.PadLeft = 14;
  Options.PadRight = 16;
  Options.PadColor = 0x0000FF; // red
  Options.GopSize = 30;
  Options.VideoBitRate = 800000;
  Options.MaxRate = 900000;
  Options.MinRate = 100000;
  Options.VideoBitRateTolerance = 50000;
  Options.BufSize = 400000;
  Options.DisableSubtitle = true;
  Options.SubtitleLanguage = "fre";
  Options.CopyTimestamps = true;
  Options.Duration = std::chrono::milliseconds(5000);
  Options.Year = 2008;
  Options.Track = 7;
  Options.Title = "title";
  Options.Author = "author";
  Options.Copyright = "copyright";
  Options.Comment = "comment";
  Options.Album = "album";
  Options.Genre = "genre";

  converter::ApplyOutputOptions(Session, Options);

  // The packet size goes to the format defaults, and muxrate goes in as a private format option
  // stored as text.
  EXPECT_EQ(Session.FormatDefaults->packet_size, 4096u);
  ASSERT_NE(Session.PrivateFormatOptions.Get("muxrate"), nullptr);
  EXPECT_STREQ(Session.PrivateFormatOptions.Get("muxrate"), "2000000");
  EXPECT_EQ(Session.MuxMaxDelay, 0.3f);
  EXPECT_EQ(Session.MuxPreload, 0.2f);
  EXPECT_EQ(Session.AudioCodecName, "mp2");
  EXPECT_EQ(Session.AudioDisable, 1);
  EXPECT_EQ(Session.AudioVolume, 0);
  EXPECT_EQ(Session.AudioChannels, 1);
  EXPECT_EQ(Session.AudioSampleRate, 22050);
  EXPECT_EQ(AudioDefaults().bit_rate, 128000);
  EXPECT_EQ(AudioDefaults().bit_rate_tolerance, 4000);
  EXPECT_EQ(Session.AudioLanguage, "eng");
  EXPECT_EQ(Session.VideoStreamCopy, 1);
  EXPECT_EQ(Session.VideoDisable, 1);
  EXPECT_EQ(Session.FrameRate.num, 15);
  EXPECT_EQ(Session.FrameRate.den, 1);
  EXPECT_FLOAT_EQ(Session.FrameAspectRatio, 16.0f / 9.0f);
  EXPECT_EQ(Session.CropTop, 2);
  EXPECT_EQ(Session.CropBottom, 4);
  EXPECT_EQ(Session.CropLeft, 6);
  EXPECT_EQ(Session.CropRight, 8);
  // Crops are taken out of the requested size: 640 - 6 - 8 = 626 wide and 480 - 2 - 4 = 474 high.
  EXPECT_EQ(Session.FrameWidth, 640 - 6 - 8);
  EXPECT_EQ(Session.FrameHeight, 480 - 2 - 4);
  EXPECT_EQ(Session.PadTop, 10);
  EXPECT_EQ(Session.PadBottom, 12);
  EXPECT_EQ(Session.PadLeft, 14);
  EXPECT_EQ(Session.PadRight, 16);
  // Red given as 0x0000FF is expected as a Y, Cb, Cr triple: about 0.299 * 255 = 76 for luma, Cb
  // below mid-range and Cr at the top of the 8-bit range.
  EXPECT_EQ(Session.PadColor, (std::array<int, 3>{76, 85, 255}));
  EXPECT_EQ(VideoDefaults().gop_size, 30);
  EXPECT_EQ(VideoDefaults().bit_rate, 800000);
  EXPECT_EQ(VideoDefaults().rc_max_rate, 900000);
  EXPECT_EQ(VideoDefaults().rc_min_rate, 100000);
  EXPECT_EQ(VideoDefaults().bit_rate_tolerance, 50000);
  EXPECT_EQ(VideoDefaults().rc_buffer_size, 400000);
  EXPECT_EQ(Session.SubtitleDisable, 1);
  EXPECT_EQ(Session.SubtitleLanguage, "fre");
  EXPECT_TRUE(Session.CopyTs);
  // The same 5000 ms appears twice: multiplied by 1000 in RecordingTime and as given in
  // TotalOutputDuration.
  EXPECT_EQ(Session.RecordingTime, 5000000);
  EXPECT_EQ(Session.TotalOutputDuration, 5000);
  EXPECT_EQ(Session.Year, 2008);
  EXPECT_EQ(Session.Track, 7);
  EXPECT_EQ(Session.Title, "title");
  EXPECT_EQ(Session.Author, "author");
  EXPECT_EQ(Session.Copyright, "copyright");
  EXPECT_EQ(Session.Comment, "comment");
  EXPECT_EQ(Session.Album, "album");
  EXPECT_EQ(Session.Genre, "genre");
}

TEST_F(TaskOptions, FieldsOverrideLinesAndTheTargetOverridesFields) {
  // Option lines are applied first, so every field set afterwards must win over its line.
  Session.ApplyOptionLines("s=640x480\nmaxrate=1000000\nalang=ger");
  Options.FrameSize = "320x240";
  Options.MaxRate = 2000000;
  Options.AudioLanguage = "eng";
  converter::ApplyOutputOptions(Session, Options);
  EXPECT_EQ(Session.FrameWidth, 320);
  EXPECT_EQ(Session.FrameHeight, 240);
  EXPECT_EQ(VideoDefaults().rc_max_rate, 2000000);
  EXPECT_EQ(Session.AudioLanguage, "eng");

  // The DVD PAL preset then replaces the fields just applied: 720x576 and a 9000000 maxrate
  // instead of 320x240 and 2000000.
  Options.Target = TTarget::tgDvd;
  Options.TargetNorm = TTargetNorm::tnPal;
  converter::ApplyTarget(Session, Options);
  EXPECT_EQ(Session.FrameWidth, 720);
  EXPECT_EQ(Session.FrameHeight, 576);
  EXPECT_EQ(VideoDefaults().rc_max_rate, 9000000);
  ASSERT_NE(Session.ForcedOutputFormat, nullptr);
  EXPECT_STREQ(Session.ForcedOutputFormat->name, "dvd");
}

TEST_F(TaskOptions, TargetNormAndFallbackChooseThePreset) {
  using enum TTarget;
  using enum TTargetNorm;
  // A number outside the choices, as a record filled from a number holds it.
  const auto otherTarget = static_cast<TTarget>(4);
  const auto otherNorm = static_cast<TTargetNorm>(7);
  const struct {
    TTarget Target;
    TTargetNorm Norm, Fallback;
    const char* Rate;
    int Height; // 0: no preset applied
    const char* Format;
  } cases[] = {
      {tgVcd, otherNorm, tnPal, "30000/1001", 240, "vcd"}, // any other norm counts as automatic
      {tgVcd, tnAuto, tnPal, "25", 288, "vcd"},
      {tgVcd, tnPal, tnPal, "30000/1001", 288, "vcd"},
      {tgVcd, tnNtsc, tnPal, "25", 240, "vcd"},
      {tgSvcd, tnAuto, tnPal, "15", 576, "svcd"},  // nothing decides: the fallback
      {tgSvcd, tnAuto, tnAuto, "15", 480, "svcd"}, // any fallback other than PAL is NTSC
      {tgDvd, tnAuto, otherNorm, "15", 480, "dvd"},
      {tgNone, tnPal, tnPal, "25", 0, nullptr},
      {otherTarget, tnPal, tnPal, "25", 0, nullptr},
  };
  // Each row shows how the norm is chosen. An explicit PAL or NTSC overrides the session rate, as
  // in rows 3 and 4. An automatic or out-of-range norm follows the rate: 30000/1001 gives 240
  // lines and 25 gives 288. A rate of 15 matches neither, so the fallback decides: PAL gives 576,
  // and anything else gives NTSC's 480. No target or an unknown one applies nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "target " << static_cast<int>(c.Target) << " norm " << static_cast<int>(c.Norm)
                 << " fallback " << static_cast<int>(c.Fallback));
    // Preparing again keeps the previous row's height and forced format from leaking into this
    // row.
    Session.Prepare();
    // This is the rate an automatic norm is read from.
    Session.SetFrameRate(c.Rate);
    Options.Target = c.Target;
    Options.TargetNorm = c.Norm;
    Options.TargetFallbackNorm = c.Fallback;
    converter::ApplyTarget(Session, Options);
    EXPECT_EQ(Session.FrameHeight, c.Height);
    if (c.Format) {
      ASSERT_NE(Session.ForcedOutputFormat, nullptr);
      EXPECT_STREQ(Session.ForcedOutputFormat->name, c.Format);
    } else {
      EXPECT_EQ(Session.ForcedOutputFormat, nullptr);
    }
  }
}

TEST_F(TaskOptions, UnknownOutputFormatStopsBeforeTheLaterFields) {
  Options.OutputFormat = "xyz";
  Options.AudioLanguage = "eng";
  Options.Title = "title";
  try {
    converter::ApplyOutputOptions(Session, Options);
    FAIL() << "no exception";
  } catch (const FFMpegException& e) {
    EXPECT_STREQ(e.what(), "Unknown output format: xyz");
  }
  EXPECT_EQ(Session.AudioLanguage, "");
  EXPECT_EQ(Session.Title, "");
}

TEST_F(TaskOptions, TimestampIsNowALocalDateOrLeftAlone) {
  TTimeZone utc("UTC");
  const std::chrono::sys_seconds kept(std::chrono::seconds(12345));
  Session.RecTimestamp = kept;
  // A negative day count leaves the earlier timestamp in place.
  Options.Timestamp = TDaysSince1899(-1.0);
  converter::ApplyOutputOptions(Session, Options);
  EXPECT_EQ(Session.RecTimestamp, kept);

  // In UTC, day 25569.0 is the Unix epoch.
  Options.Timestamp = TDaysSince1899(25569.0);
  converter::ApplyOutputOptions(Session, Options);
  EXPECT_EQ(Session.RecTimestamp.time_since_epoch().count(), 0);

  // Zero means the current time, so the result must fall between the two clock readings.
  Options.Timestamp = TDaysSince1899(0);
  const int64_t before = std::time(nullptr);
  converter::ApplyOutputOptions(Session, Options);
  const int64_t after = std::time(nullptr);
  EXPECT_GE(Session.RecTimestamp.time_since_epoch().count(), before);
  EXPECT_LE(Session.RecTimestamp.time_since_epoch().count(), after);
}

// Each row runs under its own zone. Rounding sends 1.4 s to 1 and 1.6 s to 2. Offsets take the
// standard offset alone: AEST is shown on a January date, in Australian summer, yet gives -10 h
// rather than -11 h. A half-hour zone gives -19800 s.
TEST(TimestampToUnixSeconds, UsesTheStandardOffsetOfTheLocalZone) {
  const struct {
    const char* Zone;
    double Days;
    int64_t Seconds;
  } cases[] = {
      {"UTC", 25569.0, 0},
      {"UTC", 25568.0, -86400},
      {"UTC", 25569.5, 43200},
      {"UTC", 25569.0 + 1.4 / 86400, 1},         // rounded to the nearest second,
      {"UTC", 25569.0 + 1.6 / 86400, 2},         // not cut
      {"UTC", 39814.75, 1230768000 + 18 * 3600}, // 2009-01-01 18:00
      // East of Greenwich a local time is earlier in UTC.
      {"CET-1CEST,M3.5.0,M10.5.0/3", 25569.0, -3600},
      // Daylight saving is never counted, whichever half of the year it is in.
      {"EST5EDT,M3.2.0,M11.1.0", 25569.0, 5 * 3600},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 25569.0, -10 * 3600},
      {"<+0530>-5:30", 25569.0, -(5 * 3600 + 1800)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Zone << " " << c.Days);
    // Scoped inside the loop so each row's zone is restored before the next row sets its own.
    TTimeZone zone(c.Zone);
    EXPECT_EQ(converter::TimestampToUnixSeconds(TDaysSince1899(c.Days)).time_since_epoch().count(),
              c.Seconds);
  }
}

TEST(StandardTimeZoneBias, TakesTheWinterOffsetOfAZoneWithNegativeSaving) {
  // Irish rules call summer time standard and winter time a negative saving;
  // the standard offset reported is still that of Greenwich.
  if (!std::ifstream("/usr/share/zoneinfo/Europe/Dublin"))
    GTEST_SKIP() << "no time-zone database";
  TTimeZone dublin("Europe/Dublin");
  // Zero here means Greenwich, even though the zone's rules mark winter as the negative saving.
  EXPECT_EQ(platform::StandardTimeZoneOffset().count(), 0);
}

} // namespace
