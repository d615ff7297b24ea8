// The option table: each name's value kind and effect on the session.
#include "tests/engine/options/option_session_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using engine::TCustomFFmpegHlpr;
using optiontest::ErrorOf;
using optiontest::TLogLine;

// Shares the prepared session fixture; the row test prepares the session again for each row.
class OptionTable : public optiontest::TOptionSession {};

// Seconds since the Unix epoch of a parsed timestamp, for comparing with a plain count.
int64_t UnixSeconds(std::chrono::sys_seconds time) {
  return time.time_since_epoch().count();
}

// One table row: an option name, its value text and a check run on the session after the option is
// set.
struct TRowCase {
  const char* Name;
  const char* Value;
  std::function<void(const TCustomFFmpegHlpr&)> Check;
};

TEST_F(OptionTable, EachRowStoresItsValue) {
  using S = const TCustomFFmpegHlpr&;
  // Flag rows store 1 whatever the value, so hex=0 and an=no both set their fields; timestamp
  // fractions round to the nearest second, .6 giving 1212321601 and .4 giving 1212321600; after
  // ar=0 and ac=-1 the session reads 44100 and 2.
  const TRowCase cases[] = {
      {"f", "mpegts", [](S s) { EXPECT_STREQ(s.ForcedOutputFormat->name, "mpegts"); }},
      {"t", "1:30",
       [](S s) {
         // 1:30 is 90 seconds: 90,000,000 microseconds in RecordingTime and 90,000 milliseconds in
         // TotalOutputDuration.
         EXPECT_EQ(s.RecordingTime, 90000000);
         EXPECT_EQ(s.TotalOutputDuration, 90000);
       }},
      {"t", "3:00:00",
       [](S s) {
         // Three hours is 10,800 seconds, and 10,800,000,000 microseconds exceeds the 32-bit
         // range, so RecordingTime must hold 64 bits.
         EXPECT_EQ(s.RecordingTime, 10800000000);
         EXPECT_EQ(s.TotalOutputDuration, 10800000);
       }},
      {"fs", "5000000000", [](S s) { EXPECT_EQ(s.LimitFileSize, 5000000000); }},
      {"ss", "00:00:05.5", [](S s) { EXPECT_EQ(s.StartTime, 5500000); }},
      {"itsoffset", "-2", [](S s) { EXPECT_EQ(s.InputTsOffset, -2000000); }},
      {"title", "My clip", [](S s) { EXPECT_EQ(s.Title, "My clip"); }},
      {"timestamp", "2008-06-01T12:00:00Z",
       [](S s) { EXPECT_EQ(UnixSeconds(s.RecTimestamp), 1212321600); }},
      {"timestamp", "2008-06-01T12:00:00.6Z",
       [](S s) { EXPECT_EQ(UnixSeconds(s.RecTimestamp), 1212321601); }},
      {"timestamp", "2008-06-01T12:00:00.4Z",
       [](S s) { EXPECT_EQ(UnixSeconds(s.RecTimestamp), 1212321600); }},
      {"author", "A", [](S s) { EXPECT_EQ(s.Author, "A"); }},
      {"copyright", "C", [](S s) { EXPECT_EQ(s.Copyright, "C"); }},
      {"comment", "", [](S s) { EXPECT_EQ(s.Comment, ""); }},
      {"genre", "G", [](S s) { EXPECT_EQ(s.Genre, "G"); }},
      {"album", "B", [](S s) { EXPECT_EQ(s.Album, "B"); }},
      {"dump", "", [](S s) { EXPECT_EQ(s.DoPktDump, 1); }},
      {"hex", "0", [](S s) { EXPECT_EQ(s.DoHexDump, 1); }},
      {"re", "", [](S s) { EXPECT_EQ(s.RateEmu, 1); }},
      {"loop_input", "", [](S s) { EXPECT_EQ(s.LoopInput, 1); }},
      {"loop_output", "3", [](S s) { EXPECT_EQ(s.LoopOutput, 3); }},
      {"v", "2",
       [](S s) {
         // The "v" row also changes the program-wide log threshold; the fixture's TearDown
         // restores it after the test.
         EXPECT_EQ(s.Verbose, 2);
         EXPECT_EQ(medialib::LogThreshold(), 2);
       }},
      {"target", "pal-vcd",
       [](S s) {
         // The target row sets the frame size along with other fields; this check looks only at
         // width and height.
         EXPECT_EQ(s.FrameWidth, 352);
         EXPECT_EQ(s.FrameHeight, 288);
       }},
      {"vsync", "0", [](S s) { EXPECT_EQ(s.VideoSyncMethod, engine::TVideoSync::vsPassthrough); }},
      {"vsync", "2", [](S s) { EXPECT_EQ(s.VideoSyncMethod, engine::TVideoSync::vsVariableRate); }},
      // Any other number keeps the constant rate, as 1 does.
      {"vsync", "-1",
       [](S s) { EXPECT_EQ(s.VideoSyncMethod, engine::TVideoSync::vsConstantRate); }},
      {"async", "1", [](S s) { EXPECT_EQ(s.AudioSyncMethod, 1); }},
      {"adrift_threshold", "0.25", [](S s) { EXPECT_FLOAT_EQ(s.AudioDriftThreshold, 0.25f); }},
      {"vglobal", "2", [](S s) { EXPECT_EQ(s.VideoGlobalHeader, 2); }},
      {"copyts", "", [](S s) { EXPECT_TRUE(s.CopyTs); }},
      {"shortest", "", [](S s) { EXPECT_EQ(s.Shortest, 1); }},
      {"dts_delta_threshold", "2.5", [](S s) { EXPECT_FLOAT_EQ(s.DtsDeltaThreshold, 2.5f); }},
      {"programid", "$10", [](S s) { EXPECT_EQ(s.ProgramId, 16); }},
      {"b", "500000",
       [](S s) { EXPECT_EQ(s.CodecDefaults[AVMEDIA_TYPE_VIDEO]->bit_rate, 500000); }},
      {"vb", "700000",
       [](S s) { EXPECT_EQ(s.CodecDefaults[AVMEDIA_TYPE_VIDEO]->bit_rate, 700000); }},
      {"vframes", "100", [](S s) { EXPECT_EQ(s.MaxFrames[AVMEDIA_TYPE_VIDEO], 100); }},
      {"dframes", "7", [](S s) { EXPECT_EQ(s.MaxFrames[AVMEDIA_TYPE_DATA], 7); }},
      {"r", "24", [](S s) { EXPECT_EQ(s.FrameRate.num, 24); }},
      {"s", "160x120",
       [](S s) {
         // "s" splits WxH text into the width and height fields.
         EXPECT_EQ(s.FrameWidth, 160);
         EXPECT_EQ(s.FrameHeight, 120);
       }},
      {"aspect", "16:9", [](S s) { EXPECT_FLOAT_EQ(s.FrameAspectRatio, 1.7777778f); }},
      {"pix_fmt", "yuv444p", [](S s) { EXPECT_EQ(s.FramePixFmt, AV_PIX_FMT_YUV444P); }},
      {"padtop", "4", [](S s) { EXPECT_EQ(s.PadTop, 4); }},
      {"padbottom", "6", [](S s) { EXPECT_EQ(s.PadBottom, 6); }},
      {"padleft", "8", [](S s) { EXPECT_EQ(s.PadLeft, 8); }},
      {"padright", "10", [](S s) { EXPECT_EQ(s.PadRight, 10); }},
      {"padcolor", "$0000FF",
       [](S s) {
         // The same packed value as the red case of the pad colour test, written in the $ hex form
         // the integer reader accepts.
         EXPECT_EQ(s.PadColor, (std::array<int, 3>{76, 85, 255}));
       }},
      {"intra", "", [](S s) { EXPECT_EQ(s.IntraOnly, 1); }},
      {"vn", "", [](S s) { EXPECT_EQ(s.VideoDisable, 1); }},
      {"vdt", "48", [](S s) { EXPECT_EQ(s.VideoDiscard, 48); }},
      {"qscale", "255", [](S s) { EXPECT_FLOAT_EQ(s.VideoQScale, 255.0f); }},
      {"qdiff", "31", [](S s) { EXPECT_EQ(s.VideoQDiff, 31); }},
      {"rc_override", "0,100,2", [](S s) { EXPECT_EQ(s.VideoRcOverride, "0,100,2"); }},
      {"vcodec", "mpeg4", [](S s) { EXPECT_EQ(s.VideoCodecName, "mpeg4"); }},
      {"me_threshold", "5", [](S s) { EXPECT_EQ(s.MeThreshold, 5); }},
      {"strict", "-1", [](S s) { EXPECT_EQ(s.Strict, -1); }},
      {"sameq", "", [](S s) { EXPECT_EQ(s.SameQuality, 1); }},
      {"pass", "1", [](S s) { EXPECT_EQ(s.DoPass, 1); }},
      {"passlogfile", "stats", [](S s) { EXPECT_EQ(s.PassLogFileName, "stats"); }},
      {"deinterlace", "", [](S s) { EXPECT_EQ(s.DoDeinterlace, 1); }},
      {"psnr", "", [](S s) { EXPECT_EQ(s.DoPsnr, 1); }},
      {"vstats", "", [](S s) { EXPECT_NE(s.VStatsFileName.find("vstats_"), std::string::npos); }},
      {"vstats_file", "frames.log", [](S s) { EXPECT_EQ(s.VStatsFileName, "frames.log"); }},
      {"intra_matrix",
       "9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,"
       "9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9",
       [](S s) {
         // Only the named matrix is set; the other stays empty because Prepare ran before this
         // row.
         EXPECT_EQ(s.IntraMatrix, std::vector<uint16_t>(64, 9));
         EXPECT_TRUE(s.InterMatrix.empty());
       }},
      {"inter_matrix",
       "5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,"
       "5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5",
       [](S s) {
         // This row follows the intra_matrix row, so the empty intra matrix shows that Prepare
         // cleared the previous row's value.
         EXPECT_EQ(s.InterMatrix, std::vector<uint16_t>(64, 5));
         EXPECT_TRUE(s.IntraMatrix.empty());
       }},
      {"top", "0", [](S s) { EXPECT_EQ(s.TopFieldFirst, engine::TFieldOrder::foBottomFirst); }},
      {"top", "-1", [](S s) { EXPECT_EQ(s.TopFieldFirst, engine::TFieldOrder::foAsInput); }},
      // Any other number codes the top field first, as 1 does.
      {"top", "5", [](S s) { EXPECT_EQ(s.TopFieldFirst, engine::TFieldOrder::foTopFirst); }},
      {"dc", "10", [](S s) { EXPECT_EQ(s.IntraDcPrecision, 10); }},
      {"qphist", "", [](S s) { EXPECT_EQ(s.QpHist, 1); }},
      {"ab", "64000", [](S s) { EXPECT_EQ(s.CodecDefaults[AVMEDIA_TYPE_AUDIO]->bit_rate, 64000); }},
      {"aframes", "50", [](S s) { EXPECT_EQ(s.MaxFrames[AVMEDIA_TYPE_AUDIO], 50); }},
      {"aq", "4.5", [](S s) { EXPECT_FLOAT_EQ(s.AudioQScale, 4.5f); }},
      {"ar", "22050", [](S s) { EXPECT_EQ(s.AudioSampleRate, 22050); }},
      {"ar", "0", [](S s) { EXPECT_EQ(s.AudioSampleRate, 44100); }},
      {"ac", "1", [](S s) { EXPECT_EQ(s.AudioChannels, 1); }},
      {"ac", "-1", [](S s) { EXPECT_EQ(s.AudioChannels, 2); }},
      {"an", "", [](S s) { EXPECT_EQ(s.AudioDisable, 1); }},
      {"an", "no", [](S s) { EXPECT_EQ(s.AudioDisable, 1); }},
      {"acodec", "copy", [](S s) { EXPECT_EQ(s.AudioStreamCopy, 1); }},
      {"vol", "512", [](S s) { EXPECT_EQ(s.AudioVolume, 512); }},
      {"alang", "eng", [](S s) { EXPECT_EQ(s.AudioLanguage, "eng"); }},
      {"sn", "", [](S s) { EXPECT_EQ(s.SubtitleDisable, 1); }},
      {"scodec", "dvdsub", [](S s) { EXPECT_EQ(s.SubtitleCodecName, "dvdsub"); }},
      {"slang", "fra", [](S s) { EXPECT_EQ(s.SubtitleLanguage, "fra"); }},
      {"vc", "3", [](S s) { EXPECT_EQ(s.VideoChannel, 3); }},
      {"tvstd", "PAL", [](S s) { EXPECT_EQ(s.VideoStandard, "PAL"); }},
      {"isync", "", [](S s) { EXPECT_EQ(s.InputSync, 1); }},
      {"muxdelay", "0.2", [](S s) { EXPECT_FLOAT_EQ(s.MuxMaxDelay, 0.2f); }},
      {"muxpreload", "1.5", [](S s) { EXPECT_FLOAT_EQ(s.MuxPreload, 1.5f); }},
      {"g", "12", [](S s) { EXPECT_EQ(s.CodecDefaults[AVMEDIA_TYPE_VIDEO]->gop_size, 12); }},
      {"preset", "slow",
       [](S s) { EXPECT_STREQ(s.PrivateCodecOptions[AVMEDIA_TYPE_VIDEO].Get("preset"), "slow"); }},
  };
  // Each row starts from a newly prepared session, so no row's value can satisfy another row's
  // check.
  for (const TRowCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + "=" + c.Value);
    Session.Prepare();
    // ASSERT stops the loop at the first row that throws, and SCOPED_TRACE names that row in the
    // failure.
    ASSERT_NO_THROW(Session.SetOption(c.Name, c.Value));
    c.Check(Session);
  }
}

// Crop rows need a frame size; before one is set, any band is out of range.
TEST_F(OptionTable, CropRowsTakeTheBandOffTheOpenedFrame) {
  EXPECT_EQ(ErrorOf([&] { Session.SetOption("croptop", "16"); }),
            "Vertical crop dimensions are outside the range of the original image.\n"
            "Remember to crop first and scale second.");
  Session.FrameWidth = 640; // as after opening a 640x480 input
  Session.FrameHeight = 480;
  // Bands are subtracted as they are set: height 480 - 16 - 8 = 456, width 640 - 16 ($10) - 0 =
  // 624.
  Session.SetOption("croptop", "16");
  Session.SetOption("cropbottom", "8");
  Session.SetOption("cropleft", "$10");
  Session.SetOption("cropright", "0");
  EXPECT_EQ(Session.FrameHeight, 456);
  EXPECT_EQ(Session.FrameWidth, 624);
  EXPECT_EQ(Session.CropTop, 16);
  EXPECT_EQ(Session.CropBottom, 8);
  EXPECT_EQ(Session.CropLeft, 16);
}

TEST_F(OptionTable, ValueErrorsOfTheOperationsAreRaised) {
  const struct {
    const char* Name;
    const char* Value;
    const char* Error;
  } cases[] = {
      {"s", "720x575", "Frame size must be a multiple of 2"},
      {"aspect", "4:0", "Incorrect aspect ratio specification."},
      {"qdiff", "0", "qdiff must be >= 1 and <= 31"},
      {"qdiff", "32", "qdiff must be >= 1 and <= 31"},
      {"qscale", "0", "qscale must be > 0.0 and <= 255"},
      {"qscale", "255.5", "qscale must be > 0.0 and <= 255"},
      {"pass", "3", "pass number can be only 1 or 2"},
      {"f", "nosuch", "Unknown input or output format: nosuch"},
      {"t", "later", "Invalid duration specification for t: later"},
      {"timestamp", "someday", "Invalid date specification for timestamp: someday"},
      {"vframes", "abc", "Invalid integer value 'abc' for option 'vframes'"},
      {"vframes", "12 ", "Invalid integer value '12 ' for option 'vframes'"},
      {"ar", "4e4", "Invalid integer value '4e4' for option 'ar'"},
      {"fs", "5 GB", "Invalid integer value '5 GB' for option 'fs'"},
      {"vol", "99999999999", "Invalid integer value '99999999999' for option 'vol'"},
      {"qscale", "abc", "Invalid real value 'abc' for option 'qscale'"},
      {"muxdelay", "0,7", "Invalid real value '0,7' for option 'muxdelay'"},
      {"threads", "x", "Invalid integer value 'x' for option 'threads'"},
  };
  // All rows run on one session with no Prepare between them, so the checks below see what the
  // failures left.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + "=" + c.Value);
    EXPECT_EQ(ErrorOf([&] { Session.SetOption(c.Name, c.Value); }), c.Error);
  }
  // The failing options stored nothing (the frame size is stored before its
  // evenness is checked).
  EXPECT_EQ(Session.VideoQDiff, 3);
  // A quantiser of 0, INT32_MAX frames and a 0.7 s mux delay are what the session held before the
  // failing rows.
  EXPECT_FLOAT_EQ(Session.VideoQScale, 0);
  EXPECT_EQ(Session.MaxFrames[AVMEDIA_TYPE_VIDEO], INT32_MAX);
  EXPECT_FLOAT_EQ(Session.MuxMaxDelay, 0.7f);
  EXPECT_EQ(Session.FrameHeight, 575);
}

// vframes goes through the integer reader: leading blanks, a sign, and hex written with $, x or 0X
// are accepted, so "x20" is 32 and "0X10" is 16.
TEST_F(OptionTable, IntegerValuesInThePlatformsForms) {
  const struct {
    const char* Value;
    int Frames;
  } cases[] = {{"  25", 25}, {"-1", -1}, {"+8", 8}, {"$1f", 31}, {"x20", 32}, {"0X10", 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    Session.SetOption("vframes", c.Value);
    EXPECT_EQ(Session.MaxFrames[AVMEDIA_TYPE_VIDEO], c.Frames);
  }
}

// Options accepted without effect; with a log handler each one reports a single notice line.
const char* const kNoticeOptions[] = {"L", "h",         "version", "formats", "i",
                                      "y", "benchmark", "apre",    "vpre",    "spre"};
const char* const kRejectedOptions[] = {"map",  "map_meta_data", "threads", "vhook", "vtag",
                                        "atag", "absf",          "vbsf",    "sbsf"};

// Without a handler the notice options are silent and never throw; with one, each produces exactly
// one level-1 line naming it, and the empty value is accepted as well as "1".
TEST_F(OptionTable, AcceptedAndIgnoredOptionsSaySoOnlyToALogHandler) {
  for (const char* name : kNoticeOptions)
    EXPECT_NO_THROW(Session.SetOption(name, "1")) << name;
  AttachLog();
  for (const char* name : kNoticeOptions) {
    SCOPED_TRACE(name);
    LogLines.clear();
    Session.SetOption(name, "");
    EXPECT_EQ(LogLines, (std::vector<TLogLine>{{1, std::string("Do nothing: option - ") + name}}));
  }
}

// The loop runs first without and then with a log handler, showing that the rejection is raised as
// an exception in both cases and is not logged.
TEST_F(OptionTable, UnsupportedOptionsAreRejected) {
  for (bool withLog : {false, true}) {
    if (withLog)
      AttachLog();
    for (const char* name : kRejectedOptions) {
      SCOPED_TRACE(name);
      EXPECT_EQ(ErrorOf([&] { Session.SetOption(name, "1"); }),
                std::string("TODO: option - ") + name);
    }
  }
  // Nothing reached the handler during the second pass.
  EXPECT_TRUE(LogLines.empty());
}

// Each new-stream row fails when no output file exists yet.
TEST_F(OptionTable, NewStreamsNeedAnOutputFile) {
  for (const char* name : {"newvideo", "newaudio", "newsubtitle"})
    EXPECT_EQ(ErrorOf([&] { Session.SetOption(name, ""); }),
              "At least one output file must be specified")
        << name;
}

// Two Matroska output contexts are allocated; with the count at 2, index 1 is the last file, and
// the new-stream rows must use it.
TEST_F(OptionTable, NewStreamRowsAddToTheLastOutputFile) {
  for (int i = 0; i < 2; ++i) {
    AVFormatContext* context = nullptr;
    ASSERT_GE(ff::avformat_alloc_output_context2(&context, nullptr, "matroska", nullptr), 0);
    // The output file's smart pointer takes the allocated context from here.
    Session.OutputFiles[i].Context.reset(context);
  }
  // Without this count the session sees no output file, and the rows fail as in the previous test.
  Session.OutputFileCount = 2;
  // Each codec row comes just before its new-stream row, so each stream is created with the codec
  // named right before it.
  Session.ApplyOptionLines(
      "acodec=mp2\nnewaudio\nvcodec=mpeg4\nnewvideo\nscodec=subrip\nnewsubtitle");

  // The first file gets nothing, because streams go only to the last one.
  EXPECT_TRUE(Session.OutputFiles[0].Streams.empty());
  const auto& streams = Session.OutputFiles[1].Streams;
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams[0].Codec->codec_id, AV_CODEC_ID_MP2);
  EXPECT_EQ(streams[1].Codec->codec_id, AV_CODEC_ID_MPEG4);
  EXPECT_EQ(streams[2].Codec->codec_id, AV_CODEC_ID_SUBRIP);
  // Each stream consumed the codec name given for it.
  EXPECT_EQ(Session.AudioCodecName, "");
  EXPECT_EQ(Session.VideoCodecName, "");
  EXPECT_EQ(Session.SubtitleCodecName, "");
}

// Names are matched exactly: "AB" and "Vn" are no table rows, and neither the empty name nor " an"
// matches anything.
TEST_F(OptionTable, NamesAreCaseSensitiveAndOthersGoToTheLibraryOptions) {
  const int64_t audioRate = Defaults(AVMEDIA_TYPE_AUDIO).bit_rate;
  AttachLog();
  Session.SetOption("AB", "64000");
  Session.SetOption("Vn", "");
  Session.SetOption("", "");
  Session.SetOption(" an", "");
  // "AB" did not reach the audio bit rate, and none of these calls logged a line or recorded a
  // name.
  EXPECT_EQ(Defaults(AVMEDIA_TYPE_AUDIO).bit_rate, audioRate);
  EXPECT_EQ(Session.VideoDisable, 0);
  EXPECT_EQ(Session.AudioDisable, 0);
  EXPECT_TRUE(Session.OptionNames.empty());
  EXPECT_TRUE(LogLines.empty());
  // Names no context knows only wait for a codec or muxer that may know them.
  EXPECT_STREQ(Session.PrivateCodecOptions[AVMEDIA_TYPE_AUDIO].Get("AB"), "64000");
}

// The "b" row passes through the bit-rate check, so 64 triggers the kilobits warning at level 1.
TEST_F(OptionTable, BitRateRowsWarnAboutKilobits) {
  AttachLog();
  Session.SetOption("b", "64");
  EXPECT_EQ(LogLines, (std::vector<TLogLine>{{1, "WARNING: The bitrate parameter is set too low. "
                                                 "It takes bits/s as argument, not kbits/s"}}));
}

// vcodec=copy sets the copy flag; a later codec name only replaces the name and leaves the flag at
// 1.
TEST_F(OptionTable, CopyStaysWhenACodecNameFollows) {
  Session.SetOption("vcodec", "copy");
  Session.SetOption("vcodec", "mpeg4");
  EXPECT_EQ(Session.VideoStreamCopy, 1);
  EXPECT_EQ(Session.VideoCodecName, "mpeg4");
}

} // namespace
