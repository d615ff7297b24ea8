// Options of the libraries' own contexts, and the private options kept for
// the codec or muxer chosen later.
#include "tests/engine/options/option_session_fixture.h"

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Reads the session's kept private options back as strings, so the tests can compare them with
// EXPECT_EQ.
class LibraryOptions : public optiontest::TOptionSession {
protected:
  std::string Private(AVMediaType type, const char* key) const {
    const char* value = Session.PrivateCodecOptions[type].Get(key);
    return value ? value : "<none>";
  }
  // The same lookup in the single private dictionary kept for the muxer, which has no media type.
  std::string PrivateFormat(const char* key) const {
    const char* value = Session.PrivateFormatOptions.Get(key);
    return value ? value : "<none>";
  }
  // True only when every per-media-type codec dictionary and the format dictionary are empty; a
  // test uses it to show that a name was neither applied to a context nor kept for later.
  bool NoPrivateOptions() const {
    for (const auto& options : Session.PrivateCodecOptions)
      if (options.Count() != 0)
        return false;
    return Session.PrivateFormatOptions.Count() == 0;
  }
};

TEST_F(LibraryOptions, CodecOptionsReachTheDefaultsOfTheirMediaTypes) {
  // Taken before any option is set, so the checks below can show that the video-only "vb" leaves
  // the audio default as it was.
  const int64_t audioRate = Defaults(AVMEDIA_TYPE_AUDIO).bit_rate;
  // SetLibraryOption returns true when a library context took the value; "g" and "maxrate" land on
  // the video codec defaults.
  EXPECT_TRUE(Session.SetLibraryOption("g", "25"));
  EXPECT_EQ(Defaults(AVMEDIA_TYPE_VIDEO).gop_size, 25);
  EXPECT_TRUE(Session.SetLibraryOption("maxrate", "2000000"));
  EXPECT_EQ(Defaults(AVMEDIA_TYPE_VIDEO).rc_max_rate, 2000000);
  // "vb" and "ab" are the bit rate of one media type.
  EXPECT_TRUE(Session.SetLibraryOption("vb", "800000"));
  EXPECT_EQ(Defaults(AVMEDIA_TYPE_VIDEO).bit_rate, 800000);
  EXPECT_EQ(Defaults(AVMEDIA_TYPE_AUDIO).bit_rate, audioRate);
  // The integer form takes the same path as the text form: "ab" changes only the audio defaults
  // and leaves the 800000 set by "vb".
  EXPECT_TRUE(Session.SetLibraryOptionInt("ab", 96000));
  EXPECT_EQ(Defaults(AVMEDIA_TYPE_AUDIO).bit_rate, 96000);
  EXPECT_EQ(Defaults(AVMEDIA_TYPE_VIDEO).bit_rate, 800000);
  // A plain "b" is the video bit rate, as it always was, though the library
  // now flags it for audio too: "ab=96000 b=300000" keeps 96 kbit/s audio.
  EXPECT_TRUE(Session.SetLibraryOption("b", "300000"));
  EXPECT_EQ(Defaults(AVMEDIA_TYPE_VIDEO).bit_rate, 300000);
  EXPECT_EQ(Defaults(AVMEDIA_TYPE_AUDIO).bit_rate, 96000);

  // "vb" reaches the video "b"; the codec options still know "ab" by itself.
  EXPECT_EQ(Session.OptionNames, (Names{"g", "maxrate", "b", "ab", "b"}));
  // Options that a library context accepted are not also copied into the private dictionaries.
  EXPECT_TRUE(NoPrivateOptions());
}

TEST_F(LibraryOptions, FormatAndScalerOptions) {
  // Format options land on the session's format defaults and scaler options on its scaler
  // defaults, not on the codec defaults.
  EXPECT_TRUE(Session.SetLibraryOption("packetsize", "2048"));
  EXPECT_EQ(Session.FormatDefaults->packet_size, 2048u);
  EXPECT_TRUE(Session.SetLibraryOption("sws_flags", "bilinear"));
  int64_t flags = 0;
  // The flag name is read back as the integer mask the scaler option holds, so "bilinear" must
  // match the SWS_BILINEAR bit exactly.
  ASSERT_GE(ff::av_opt_get_int(Session.ScalerDefaults.get(), "sws_flags", 0, &flags), 0);
  EXPECT_EQ(flags, SWS_BILINEAR);
  EXPECT_EQ(Session.OptionNames, (Names{"packetsize", "sws_flags"}));
}

// Names or values that are empty or only blanks are refused outright: even the unknown "preset" is
// not kept for a codec when its value is a single blank.
TEST_F(LibraryOptions, BlankNamesAndValuesSetNothing) {
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"", "25"}, {" \t", "25"}, {"g", ""}, {"g", " \r\n"}, {"preset", " "}}) {
    SCOPED_TRACE(name + "=" + value);
    EXPECT_FALSE(Session.SetLibraryOption(name, value));
  }
  EXPECT_TRUE(Session.OptionNames.empty());
  EXPECT_TRUE(NoPrivateOptions());
}

// A name the codec defaults know, given text they cannot parse, makes the call return false and
// changes nothing.
TEST_F(LibraryOptions, ARefusedValueOfAKnownOptionIsNotKept) {
  const int gop = Defaults(AVMEDIA_TYPE_VIDEO).gop_size;
  EXPECT_FALSE(Session.SetLibraryOption("g", "many"));
  EXPECT_FALSE(Session.SetLibraryOption("ab", "loud"));
  // Unlike an unknown name, the refused value is not passed on to the private dictionaries either.
  EXPECT_EQ(Defaults(AVMEDIA_TYPE_VIDEO).gop_size, gop);
  EXPECT_TRUE(Session.OptionNames.empty());
  EXPECT_TRUE(NoPrivateOptions());
}

// A name no library context knows makes the call return false, but the value is kept for every
// media type and for the muxer, to be offered when the codec or muxer is chosen.
TEST_F(LibraryOptions, UnknownNamesAreKeptForTheChosenCodecAndMuxer) {
  EXPECT_FALSE(Session.SetLibraryOption("preset", "slow"));
  EXPECT_FALSE(Session.SetLibraryOption("crf", "20"));
  EXPECT_FALSE(Session.SetLibraryOption("crf", "23")); // a later value replaces
  for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE}) {
    EXPECT_EQ(Private(type, "preset"), "slow");
    EXPECT_EQ(Private(type, "crf"), "23");
  }
  EXPECT_EQ(PrivateFormat("preset"), "slow");
  EXPECT_EQ(Session.OptionNames, Names{});
}

TEST_F(LibraryOptions, RenamedOptionsActOnTheirSuccessors) {
  // "gop" acts under its successor's name: the default gop size changes and the list records "g",
  // not "gop".
  EXPECT_TRUE(Session.SetLibraryOptionInt("gop", 15));
  EXPECT_EQ(Defaults(AVMEDIA_TYPE_VIDEO).gop_size, 15);
  EXPECT_EQ(Session.OptionNames, Names{"g"});

  // "muxrate" goes only to the muxer's private dictionary, stored as its decimal text, and the
  // call still returns true.
  EXPECT_TRUE(Session.SetLibraryOptionInt("muxrate", 10080000));
  EXPECT_EQ(PrivateFormat("muxrate"), "10080000");
  EXPECT_EQ(Private(AVMEDIA_TYPE_VIDEO, "muxrate"), "<none>");

  // The scan_offset flag becomes the video codec's private "scan_offset" option set to "1";
  // nothing else was in the value, so "flags" is not recorded as a name.
  EXPECT_TRUE(Session.SetLibraryOption("flags", "+SCAN_OFFSET"));
  EXPECT_EQ(Private(AVMEDIA_TYPE_VIDEO, "scan_offset"), "1");
  EXPECT_EQ(Private(AVMEDIA_TYPE_AUDIO, "scan_offset"), "<none>");
  EXPECT_EQ(Session.OptionNames, Names{"g"});

  // Other flags of the same value still reach the codec defaults.
  EXPECT_TRUE(Session.SetLibraryOption("flags", "+ilme-scan_offset"));
  // Removing the flag stores "0" privately, while the ilme part still sets the interlaced
  // motion-estimation bit on the defaults, so this time "flags" is recorded.
  EXPECT_EQ(Private(AVMEDIA_TYPE_VIDEO, "scan_offset"), "0");
  EXPECT_NE(Defaults(AVMEDIA_TYPE_VIDEO).flags & AV_CODEC_FLAG_INTERLACED_ME, 0);
  EXPECT_EQ(Session.OptionNames, (Names{"g", "flags"}));
}

TEST_F(LibraryOptions, BitRateWarningForValuesInKilobits) {
  AttachLog();
  const optiontest::TLogLine warning{
      1, "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s"};
  // A bit rate below 1000 is taken as kilobits given by mistake: 64 and 999 warn, 64000 and 1000
  // do not, and the value is accepted either way.
  EXPECT_TRUE(Session.SetBitRateOption("b", "64"));
  EXPECT_EQ(LogLines, std::vector<optiontest::TLogLine>{warning});
  LogLines.clear();
  EXPECT_TRUE(Session.SetBitRateOption("vb", "64000"));
  EXPECT_TRUE(Session.SetBitRateOption("ab", "999"));
  EXPECT_EQ(LogLines, std::vector<optiontest::TLogLine>{warning});
  LogLines.clear();
  EXPECT_TRUE(Session.SetBitRateOption("ab", "1000"));
  // Text that is no number fails before any warning is logged.
  EXPECT_FALSE(Session.SetBitRateOption("vb", "fast"));
  EXPECT_TRUE(LogLines.empty());
}

TEST_F(LibraryOptions, DebugOutputRaisesTheLogLevels) {
  // "debug" raises the session's verbosity to 2, and with it the program-wide threshold and the
  // library's own log level; the fixture's TearDown restores both levels.
  EXPECT_TRUE(Session.SetLibraryOption("debug", "pict"));
  EXPECT_EQ(Session.Verbose, 2);
  EXPECT_EQ(medialib::LogThreshold(), 2);
  EXPECT_EQ(ff::av_log_get_level(), medialib::LibraryLogLevel(2));
}

} // namespace
