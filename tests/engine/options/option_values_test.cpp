// The option operations that parse, check and look up values.
#include "engine/options/option_values.h"
#include "tests/engine/options/option_session_fixture.h"

#include "platform/program_folder.h"
#include "platform/text_format.h"

#include <array>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <regex>

namespace {

using engine::FFMpegException;
using engine::TCustomFFmpegHlpr;
using optiontest::ErrorOf;

// The int range widened to 64 bits, passed as the bounds of ParseIntegerText.
constexpr int64_t kIntMin = std::numeric_limits<int>::min();
constexpr int64_t kIntMax = std::numeric_limits<int>::max();

// ParseIntegerText gives nullopt for malformed text or a value outside the bounds. Leading blanks
// are skipped but trailing ones are refused; $, x, X, 0x and 0X mark hex, also after a sign as in
// "-$10" = -16; a leading zero stays decimal, so "007" is 7.
TEST(OptionIntegerText, AcceptsThePlatformsIntegerForms) {
  const struct {
    const char* Text;
    std::optional<int64_t> Value;
  } cases[] = {
      {"42", 42},
      {"  42", 42},
      {"\t-42", -42},
      {"+7", 7},
      {"$1F", 31},
      {"x1f", 31},
      {"X1F", 31},
      {"0x1F", 31},
      {"0X1f", 31},
      {"-$10", -16},
      {"007", 7},
      {"2147483647", kIntMax},
      {"-2147483648", kIntMin},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"abc", std::nullopt},
      {"12 ", std::nullopt},
      {"1.5", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"0x-1", std::nullopt},
      {"1e3", std::nullopt},
      {"$G", std::nullopt},
  };
  // Each edge of the int range is accepted, and one step past it is refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(engine::ParseIntegerText(c.Text, kIntMin, kIntMax), c.Value);
  }
  // With 64-bit bounds the full int64 range is read, and 2^63 is refused rather than wrapped.
  EXPECT_EQ(engine::ParseIntegerText("9223372036854775807", INT64_MIN, INT64_MAX), INT64_MAX);
  EXPECT_EQ(engine::ParseIntegerText("-9223372036854775808", INT64_MIN, INT64_MAX), INT64_MIN);
  EXPECT_EQ(engine::ParseIntegerText("9223372036854775808", INT64_MIN, INT64_MAX), std::nullopt);
}

// ParseRealText accepts only a point and, unlike the integer reader, blanks on both sides;
// infinities, NaN and values that overflow a double, such as 1e999, are refused.
TEST(OptionRealText, ReadsAPointAsTheDecimalSeparator) {
  const struct {
    const char* Text;
    std::optional<double> Value;
  } cases[] = {
      {"1.5", 1.5},          {" 1.5 ", 1.5},        {"-0.25", -0.25},        {"+2", 2.0},
      {".5", 0.5},           {"1e2", 100.0},        {"255.5", 255.5},        {"1,5", std::nullopt},
      {"", std::nullopt},    {"abc", std::nullopt}, {"1.5x", std::nullopt},  {"inf", std::nullopt},
      {"nan", std::nullopt}, {"--1", std::nullopt}, {"1e999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(engine::ParseRealText(c.Text), c.Value);
  }
}

// The option forms wrap the text readers and raise an error quoting both the value and the option
// name.
TEST(OptionValueKinds, BadTextNamesTheOptionAndTheValue) {
  EXPECT_EQ(ErrorOf([] { engine::ParseIntegerOption("vframes", "abc"); }),
            "Invalid integer value 'abc' for option 'vframes'");
  EXPECT_EQ(ErrorOf([] { engine::ParseIntegerOption("vframes", "99999999999"); }),
            "Invalid integer value '99999999999' for option 'vframes'");
  // ParseInt64Option accepts values beyond the int range that ParseIntegerOption refuses.
  EXPECT_EQ(engine::ParseInt64Option("fs", "99999999999"), 99999999999);
  EXPECT_EQ(ErrorOf([] { engine::ParseInt64Option("fs", "1 MB"); }),
            "Invalid integer value '1 MB' for option 'fs'");
  EXPECT_EQ(ErrorOf([] { engine::ParseRealOption("qscale", "2,5"); }),
            "Invalid real value '2,5' for option 'qscale'");
}

// The decimal separator of the user's locale does not change how option
// texts are read.
TEST(OptionValueKinds, ADecimalCommaLocaleDoesNotChangeReals) {
  // The string setlocale returns may be overwritten by the next call, so it is copied before the
  // locale changes.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
  const auto real = engine::ParseRealText("1.5");
  const auto comma = engine::ParseRealText("1,5");
  // The locale is restored before any expectation, so the rest of the run uses the saved locale
  // whatever the results.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(real, 1.5);
  EXPECT_EQ(comma, std::nullopt);
}

class OptionValues : public optiontest::TOptionSession {};

// The setters look a name up among the demuxers or muxers and keep the format found.
TEST_F(OptionValues, FormatsAreLookedUpByName) {
  AttachLog();
  Session.SetInputFormat("mpeg");
  ASSERT_NE(Session.ForcedInputFormat, nullptr);
  EXPECT_STREQ(Session.ForcedInputFormat->name, "mpeg");
  Session.SetOutputFormat("mp4");
  ASSERT_NE(Session.ForcedOutputFormat, nullptr);
  EXPECT_STREQ(Session.ForcedOutputFormat->name, "mp4");

  // A failed lookup keeps the earlier choice.
  EXPECT_EQ(ErrorOf([&] { Session.SetInputFormat("nosuch"); }), "Unknown input format: nosuch");
  EXPECT_STREQ(Session.ForcedInputFormat->name, "mpeg");
  EXPECT_EQ(ErrorOf([&] { Session.SetOutputFormat("nosuch"); }), "Unknown output format: nosuch");
  EXPECT_STREQ(Session.ForcedOutputFormat->name, "mp4");
  // SetFormat's message names both sides because it searches both.
  EXPECT_EQ(ErrorOf([&] { Session.SetFormat("nosuch"); }),
            "Unknown input or output format: nosuch");

  // An empty name changes neither choice and logs nothing.
  Session.SetInputFormat("");
  Session.SetOutputFormat("");
  EXPECT_STREQ(Session.ForcedInputFormat->name, "mpeg");
  EXPECT_STREQ(Session.ForcedOutputFormat->name, "mp4");
  EXPECT_TRUE(LogLines.empty());
  // None of these names sets the pgmyuv compatibility flag.
  EXPECT_EQ(Session.PgmyuvCompat, 0);
}

TEST_F(OptionValues, FormatForcesBothSidesAndAcceptsAOneSidedName) {
  // mpegts is both a demuxer and a muxer, so both sides are forced.
  Session.SetFormat("mpegts");
  ASSERT_NE(Session.ForcedInputFormat, nullptr);
  ASSERT_NE(Session.ForcedOutputFormat, nullptr);
  EXPECT_STREQ(Session.ForcedOutputFormat->name, "mpegts");

  Session.SetFormat("ipod"); // a muxer without a demuxer
  // The side without a match is cleared to null rather than left at the mpegts of the call before.
  EXPECT_EQ(Session.ForcedInputFormat, nullptr);
  ASSERT_NE(Session.ForcedOutputFormat, nullptr);
  EXPECT_STREQ(Session.ForcedOutputFormat->name, "ipod");
}

// Each of the three setters turns pgmyuv into image2 on at least one side, sets the compatibility
// flag and logs one deprecation line at level 1.
TEST_F(OptionValues, PgmyuvBecomesImage2) {
  using TSetter = void (TCustomFFmpegHlpr::*)(const std::string&);
  for (TSetter setter : {&TCustomFFmpegHlpr::SetInputFormat, &TCustomFFmpegHlpr::SetOutputFormat,
                         &TCustomFFmpegHlpr::SetFormat}) {
    // Prepare and the cleared log give each setter a fresh session, and the handler is attached
    // again after Prepare.
    Session.Prepare();
    LogLines.clear();
    AttachLog();
    (Session.*setter)("pgmyuv");
    EXPECT_EQ(Session.PgmyuvCompat, 1);
    const auto* in = Session.ForcedInputFormat;
    const auto* out = Session.ForcedOutputFormat;
    // Which side gets image2 depends on the setter, so either side is accepted.
    EXPECT_TRUE((in && std::string(in->name) == "image2") ||
                (out && std::string(out->name) == "image2"));
    EXPECT_EQ(LogLines,
              (std::vector<optiontest::TLogLine>{{1, "pgmyuv format is deprecated, use image2"}}));
  }
}

// A frame size is given as WxH or as an abbreviation such as "vga".
TEST_F(OptionValues, FrameSizeIsStoredBeforeItsEvennessIsChecked) {
  Session.SetFrameSize("320x240");
  EXPECT_EQ(Session.FrameWidth, 320);
  EXPECT_EQ(Session.FrameHeight, 240);
  Session.SetFrameSize("vga");
  EXPECT_EQ(Session.FrameWidth, 640);
  EXPECT_EQ(Session.FrameHeight, 480);

  // An odd height is stored first and only then refused, so 720x575 remains in the fields after
  // the error.
  EXPECT_EQ(ErrorOf([&] { Session.SetFrameSize("720x575"); }),
            "Frame size must be a multiple of 2");
  EXPECT_EQ(Session.FrameWidth, 720);
  EXPECT_EQ(Session.FrameHeight, 575);

  // Text that is no size fails without touching the fields, and empty text is ignored.
  EXPECT_EQ(ErrorOf([&] { Session.SetFrameSize("big"); }), "Incorrect frame size");
  EXPECT_EQ(Session.FrameWidth, 720);
  Session.SetFrameSize("");
  EXPECT_EQ(Session.FrameWidth, 720);
}

// The rate is kept as a fraction, 30000/1001 unrounded, and names such as "pal" become 25/1.
TEST_F(OptionValues, FrameRateIsTheLibrarysRate) {
  Session.SetFrameRate("30000/1001");
  EXPECT_EQ(Session.FrameRate.num, 30000);
  EXPECT_EQ(Session.FrameRate.den, 1001);
  Session.SetFrameRate("pal");
  EXPECT_EQ(Session.FrameRate.num, 25);
  EXPECT_EQ(Session.FrameRate.den, 1);
  // Unparsable, zero and negative rates fail and keep the last good rate; empty text changes
  // nothing.
  for (const char* bad : {"fast", "0", "-25"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ErrorOf([&] { Session.SetFrameRate(bad); }), "Incorrect frame rate");
    EXPECT_EQ(Session.FrameRate.num, 25);
  }
  Session.SetFrameRate("");
  EXPECT_EQ(Session.FrameRate.num, 25);
}

// Aspect is num:den or a plain real. A negative numerator is allowed, as in -4:3, but a zero or
// negative denominator, a zero numerator, a missing part, a comma or a zero real are refused.
TEST_F(OptionValues, AspectIsARatioOrAReal) {
  const struct {
    const char* Text;
    float Ratio;
  } good[] = {{"16:9", 1.7777778f},   {"4:3", 4.0f / 3.0f},    {"1.5", 1.5f},
              {"-4:3", -4.0f / 3.0f}, {"$10:9", 16.0f / 9.0f}, {"2.35", 2.35f}};
  // $10:9 shows that each part goes through the integer reader, so $10 is 16.
  for (const auto& c : good) {
    SCOPED_TRACE(c.Text);
    Session.SetAspect(c.Text);
    EXPECT_FLOAT_EQ(Session.FrameAspectRatio, c.Ratio);
  }
  // Each refusal keeps 2.35, the last accepted value.
  for (const char* bad : {"4:0", "0:3", "x:9", "16:", "wide", "1,5", "0", "4:-3"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ErrorOf([&] { Session.SetAspect(bad); }), "Incorrect aspect ratio specification.");
    EXPECT_FLOAT_EQ(Session.FrameAspectRatio, 2.35f);
  }
  Session.SetAspect("");
  EXPECT_FLOAT_EQ(Session.FrameAspectRatio, 2.35f);
}

// The real form is read with a point even where the locale uses a comma.
TEST_F(OptionValues, AspectReadsAPointInADecimalCommaLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
  Session.SetAspect("1.5");
  // The locale is restored before checking, so a failing check cannot leave the comma locale in
  // place.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_FLOAT_EQ(Session.FrameAspectRatio, 1.5f);
}

// An unknown name sets AV_PIX_FMT_NONE without an error; "list" only logs and leaves the format as
// it was.
TEST_F(OptionValues, PixelFormatByNameAndTheFormatList) {
  Session.SetPixFmt("yuv422p");
  EXPECT_EQ(Session.FramePixFmt, AV_PIX_FMT_YUV422P);
  Session.SetPixFmt("nosuch");
  EXPECT_EQ(Session.FramePixFmt, AV_PIX_FMT_NONE);

  Session.SetPixFmt("yuv420p");
  Session.SetPixFmt("list"); // no log handler: nothing at all
  AttachLog();
  Session.SetPixFmt("list");
  EXPECT_EQ(Session.FramePixFmt, AV_PIX_FMT_YUV420P);
  ASSERT_GT(LogLines.size(), 41u); // today's libraries know far more than 40 formats
  // Counts the formats the library describes by looking descriptors up by index until one is null.
  int count = 0;
  while (ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(count)))
    ++count;
  // One header line plus one line per format.
  EXPECT_EQ(LogLines.size(), static_cast<std::size_t>(count) + 1);
  char header[128];
  // Given AV_PIX_FMT_NONE, av_get_pix_fmt_string writes the header of the format table; the
  // session's first line must be that header, trimmed.
  ff::av_get_pix_fmt_string(header, sizeof header, AV_PIX_FMT_NONE);
  EXPECT_EQ(LogLines.front(), (optiontest::TLogLine{1, platform::Trim(header)}));
  // Lines follow the format numbers, shifted by one for the header.
  const optiontest::TLogLine& yuv420p = LogLines[1 + AV_PIX_FMT_YUV420P];
  EXPECT_EQ(yuv420p.first, 1);
  // rfind at position 0 is a prefix test: the line must start with the name and a blank.
  EXPECT_EQ(yuv420p.second.rfind("yuv420p ", 0), 0u) << yuv420p.second;
  // Every line is trimmed, and none is empty.
  for (const auto& line : LogLines)
    EXPECT_FALSE(line.second.empty() || line.second.back() == ' ') << line.second;
}

// Messages for a crop band too large for the frame height or the frame width.
constexpr const char* kVerticalRange = "Vertical crop dimensions are outside the range of the "
                                       "original image.\nRemember to crop first and scale second.";
constexpr const char* kHorizontalRange =
    "Horizontal crop dimensions are outside the range of the "
    "original image.\nRemember to crop first and scale second.";

// Each side is tested through member pointers: its setter, its band field, the frame dimension it
// shrinks and its two messages.
TEST_F(OptionValues, CropBandsAreCheckedAndTakenOffTheFrame) {
  using TSetter = void (TCustomFFmpegHlpr::*)(int);
  const struct {
    TSetter Set;
    int TCustomFFmpegHlpr::*Band;
    int TCustomFFmpegHlpr::*Frame;
    const char* OddMessage;
    const char* RangeMessage;
  } sides[] = {
      {&TCustomFFmpegHlpr::SetCropTop, &TCustomFFmpegHlpr::CropTop, &TCustomFFmpegHlpr::FrameHeight,
       "Top crop size must be a multiple of 2", kVerticalRange},
      {&TCustomFFmpegHlpr::SetCropBottom, &TCustomFFmpegHlpr::CropBottom,
       &TCustomFFmpegHlpr::FrameHeight, "Bottom crop size must be a multiple of 2", kVerticalRange},
      {&TCustomFFmpegHlpr::SetCropLeft, &TCustomFFmpegHlpr::CropLeft,
       &TCustomFFmpegHlpr::FrameWidth, "Left crop size must be a multiple of 2", kHorizontalRange},
      {&TCustomFFmpegHlpr::SetCropRight, &TCustomFFmpegHlpr::CropRight,
       &TCustomFFmpegHlpr::FrameWidth, "Right crop size must be a multiple of 2", kHorizontalRange},
  };
  for (const auto& side : sides) {
    SCOPED_TRACE(side.OddMessage);
    // Prepare leaves the frame with no size, so even 16 is out of range.
    Session.Prepare();
    // No input opened yet: the frame has no size to crop from.
    EXPECT_EQ(ErrorOf([&] { (Session.*side.Set)(16); }), side.RangeMessage);
    // As after opening a 640x480 input.
    Session.FrameWidth = 640;
    Session.FrameHeight = 480;
    const int frame = Session.*side.Frame;
    // An odd band is refused before the range is checked.
    EXPECT_EQ(ErrorOf([&] { (Session.*side.Set)(15); }), side.OddMessage);
    // A band as large as the whole dimension is out of range.
    EXPECT_EQ(ErrorOf([&] { (Session.*side.Set)(frame); }), side.RangeMessage);
    (Session.*side.Set)(-3);
    EXPECT_EQ(Session.*side.Band, 0);
    EXPECT_EQ(Session.*side.Frame, frame);
    (Session.*side.Set)(16);
    EXPECT_EQ(Session.*side.Band, 16);
    EXPECT_EQ(Session.*side.Frame, frame - 16);
  }
  // On the session left by the right-side pass, a top band still shrinks the height by its size:
  // 480 - 16 = 464.
  Session.FrameHeight = 480;
  Session.SetCropTop(16);
  EXPECT_EQ(Session.FrameHeight, 464);
}

// Pad bands must be even: an odd value is refused, a negative one is ignored and keeps the last
// band, and 0 clears it; unlike crop, no frame size is needed.
TEST_F(OptionValues, PadBandsMustBeEven) {
  using TSetter = void (TCustomFFmpegHlpr::*)(int);
  const struct {
    TSetter Set;
    int TCustomFFmpegHlpr::*Band;
    const char* OddMessage;
  } sides[] = {
      {&TCustomFFmpegHlpr::SetPadTop, &TCustomFFmpegHlpr::PadTop,
       "Top pad size must be a multiple of 2"},
      {&TCustomFFmpegHlpr::SetPadBottom, &TCustomFFmpegHlpr::PadBottom,
       "Bottom pad size must be a multiple of 2"},
      {&TCustomFFmpegHlpr::SetPadLeft, &TCustomFFmpegHlpr::PadLeft,
       "Left pad size must be a multiple of 2"},
      {&TCustomFFmpegHlpr::SetPadRight, &TCustomFFmpegHlpr::PadRight,
       "Right pad size must be a multiple of 2"},
  };
  for (const auto& side : sides) {
    SCOPED_TRACE(side.OddMessage);
    (Session.*side.Set)(8);
    EXPECT_EQ(Session.*side.Band, 8);
    EXPECT_EQ(ErrorOf([&] { (Session.*side.Set)(7); }), side.OddMessage);
    (Session.*side.Set)(-1);
    EXPECT_EQ(Session.*side.Band, 8);
    (Session.*side.Set)(0);
    EXPECT_EQ(Session.*side.Band, 0);
  }
}

// The colour is given as one packed integer and stored as three YUV components computed with
// integer coefficients.
TEST_F(OptionValues, PadColourBecomesYuvWithIntegerCoefficients) {
  const struct {
    uint32_t Packed;
    std::array<int, 3> Yuv;
  } cases[] = {
      {0x000000, {0, 128, 128}},   // black
      {0x0000FF, {76, 85, 255}},   // red
      {0x00FF00, {150, 43, 21}},   // green
      {0xFF0000, {29, 255, 107}},  // blue
      {0xFFFFFF, {255, 128, 128}}, // white
      {0xAB000000, {0, 128, 128}}, // the top byte is not part of the colour
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Packed);
    // Only the low 24 bits are read, so a set top byte gives the same result as black.
    Session.SetPadColor(c.Packed);
    EXPECT_EQ(Session.PadColor, c.Yuv);
  }
}

// Refused values, NaN included, leave the quantiser at 0; the bound 255 and the small 0.5 are both
// accepted.
TEST_F(OptionValues, QuantiserAndPassRanges) {
  for (double q : {0.0, -1.0, 255.5, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(ErrorOf([&] { Session.SetQScale(q); }), "qscale must be > 0.0 and <= 255") << q;
  EXPECT_FLOAT_EQ(Session.VideoQScale, 0);
  Session.SetQScale(255);
  EXPECT_FLOAT_EQ(Session.VideoQScale, 255);
  Session.SetQScale(0.5);
  EXPECT_FLOAT_EQ(Session.VideoQScale, 0.5);

  // qdiff runs from 1 to 31 inclusive and keeps 3 when a value is refused.
  for (int n : {0, 32, -1})
    EXPECT_EQ(ErrorOf([&] { Session.SetQDiff(n); }), "qdiff must be >= 1 and <= 31") << n;
  EXPECT_EQ(Session.VideoQDiff, 3);
  Session.SetQDiff(31);
  EXPECT_EQ(Session.VideoQDiff, 31);
  Session.SetQDiff(1);
  EXPECT_EQ(Session.VideoQDiff, 1);

  // Only pass 1 or 2 is accepted; refusals keep 0.
  for (int n : {0, 3, -1})
    EXPECT_EQ(ErrorOf([&] { Session.SetPass(n); }), "pass number can be only 1 or 2") << n;
  EXPECT_EQ(Session.DoPass, 0);
  Session.SetPass(2);
  EXPECT_EQ(Session.DoPass, 2);
}

// A comma-joined run of count integers starting at first: NumberList(3, 8) is "8,9,10".
std::string NumberList(int count, int first) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += (i ? "," : "") + std::to_string(first + i);
  return text;
}

TEST_F(OptionValues, MatrixTakesSixtyFourCommaSeparatedNumbers) {
  // 64 values from 8 to 71, all inside 1 to 255.
  const std::vector<uint16_t> matrix = Session.ParseMatrix(NumberList(64, 8));
  ASSERT_EQ(matrix.size(), 64u);
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(matrix[i], 8 + i);

  // Blanks around a number are allowed; anything else that is not an
  // integer from 1 to 255 is refused with the index of the coefficient (an
  // encoder divides by them).
  EXPECT_EQ(Session.ParseMatrix(" 16 ,17," + NumberList(62, 18))[1], 17);
  // Repeats one entry 64 times, so only that entry can make the text fail.
  auto sixtyFour = [](const std::string& entry) {
    std::string text = entry;
    for (int i = 1; i < 64; ++i)
      text += "," + entry;
    return text;
  };
  const struct {
    std::string Text;
    int Index;
  } refused[] = {
      {sixtyFour("0"), 0},
      {sixtyFour("abc"), 0},
      {NumberList(10, 1) + ",x," + NumberList(53, 1), 10},
      {NumberList(5, 1) + ",17x," + NumberList(58, 1), 5},
      {NumberList(20, 1) + ",," + NumberList(43, 1), 20},
      {NumberList(63, 1) + ",256", 63},
      {"-1," + NumberList(63, 1), 0},
      {NumberList(64, 1) + ",65", 64},
  };
  // The index reported is the first bad coefficient: the x after ten numbers is coeff 10, "17x" is
  // coeff 5, the empty entry is coeff 20, 256 is coeff 63, -1 is coeff 0, and a 65th entry is
  // coeff 64, so extra entries are refused too.
  for (const auto& c : refused)
    EXPECT_EQ(ErrorOf([&] { Session.ParseMatrix(c.Text); }),
              "Syntax error in matrix \"" + c.Text + "\" at coeff " + std::to_string(c.Index));

  // A short matrix reports its last present entry, 62, not the missing 63; a single "7" reports
  // coeff 0.
  const std::string short63 = NumberList(63, 1);
  EXPECT_EQ(ErrorOf([&] { Session.ParseMatrix(short63); }),
            "Syntax error in matrix \"" + short63 + "\" at coeff 62");
  EXPECT_EQ(ErrorOf([&] { Session.ParseMatrix("7"); }), "Syntax error in matrix \"7\" at coeff 0");
}

// The three codec setters behave alike: a name is stored, empty text is ignored, and "copy" clears
// the name and sets the copy flag.
TEST_F(OptionValues, CodecNamesAndStreamCopy) {
  using TSetter = void (TCustomFFmpegHlpr::*)(const std::string&);
  const struct {
    TSetter Set;
    std::string TCustomFFmpegHlpr::*Name;
    int TCustomFFmpegHlpr::*Copy;
    const char* Codec;
  } types[] = {
      {&TCustomFFmpegHlpr::SetVideoCodec, &TCustomFFmpegHlpr::VideoCodecName,
       &TCustomFFmpegHlpr::VideoStreamCopy, "mpeg4"},
      {&TCustomFFmpegHlpr::SetAudioCodec, &TCustomFFmpegHlpr::AudioCodecName,
       &TCustomFFmpegHlpr::AudioStreamCopy, "mp2"},
      {&TCustomFFmpegHlpr::SetSubtitleCodec, &TCustomFFmpegHlpr::SubtitleCodecName,
       &TCustomFFmpegHlpr::SubtitleStreamCopy, "dvdsub"},
  };
  for (const auto& type : types) {
    SCOPED_TRACE(type.Codec);
    (Session.*type.Set)(type.Codec);
    EXPECT_EQ(Session.*type.Name, type.Codec);
    EXPECT_EQ(Session.*type.Copy, 0);
    (Session.*type.Set)("");
    EXPECT_EQ(Session.*type.Name, type.Codec);
    (Session.*type.Set)("copy");
    EXPECT_EQ(Session.*type.Name, "");
    EXPECT_EQ(Session.*type.Copy, 1);
    // A later codec name does not undo the copy of the same file.
    (Session.*type.Set)(type.Codec);
    EXPECT_EQ(Session.*type.Name, type.Codec);
    EXPECT_EQ(Session.*type.Copy, 1);
  }
}

// For an empty name FindCodec sets AV_CODEC_ID_NONE and returns true.
TEST_F(OptionValues, FindCodecChecksNameAndMediaType) {
  AVCodecID id = AV_CODEC_ID_MP3;
  EXPECT_TRUE(Session.FindCodec("", AVMEDIA_TYPE_VIDEO, true, id));
  EXPECT_EQ(id, AV_CODEC_ID_NONE);
  EXPECT_TRUE(Session.FindCodec("mpeg4", AVMEDIA_TYPE_VIDEO, true, id));
  EXPECT_EQ(id, AV_CODEC_ID_MPEG4);
  // The boolean picks an encoder or a decoder lookup; successes leave ErrorText empty.
  EXPECT_TRUE(Session.FindCodec("mp3", AVMEDIA_TYPE_AUDIO, false, id));
  EXPECT_EQ(id, AV_CODEC_ID_MP3);
  EXPECT_EQ(Session.ErrorText, "");

  // Failures return false and set ErrorText, for an unknown name or for a codec of another media
  // type.
  const struct {
    const char* Name;
    AVMediaType Type;
    bool Encoder;
    const char* Error;
  } failures[] = {
      {"nosuch", AVMEDIA_TYPE_VIDEO, true, "Unknown encoder 'nosuch'"},
      {"nosuch", AVMEDIA_TYPE_AUDIO, false, "Unknown decoder 'nosuch'"},
      {"mp2", AVMEDIA_TYPE_VIDEO, true, "Invalid encoder type 'mp2'"},
      {"h264", AVMEDIA_TYPE_SUBTITLE, false, "Invalid decoder type 'h264'"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.Error);
    EXPECT_FALSE(Session.FindCodec(f.Name, f.Type, f.Encoder, id));
    EXPECT_EQ(Session.ErrorText, f.Error);
  }
}

// The limit is given in milliseconds and stored both as microseconds and as milliseconds.
TEST_F(OptionValues, RecordingTimeIsInMillisecondsAndDoesNotWrap) {
  Session.SetRecordingTime(std::chrono::milliseconds(90000));
  EXPECT_EQ(Session.RecordingTime, 90000000);
  EXPECT_EQ(Session.TotalOutputDuration, 90000);
  // Zero and negative limits are ignored, so the 90 s limit stays.
  Session.SetRecordingTime(std::chrono::milliseconds(0));
  Session.SetRecordingTime(std::chrono::milliseconds(-5));
  EXPECT_EQ(Session.RecordingTime, 90000000);
  // Three hours is 10,800,000,000 microseconds, beyond int, and 10,800,000 milliseconds, within
  // it.
  Session.SetRecordingTime(std::chrono::milliseconds(3 * 3600 * 1000));
  EXPECT_EQ(Session.RecordingTime, int64_t{3} * 3600 * 1000000);
  EXPECT_EQ(Session.TotalOutputDuration, 3 * 3600 * 1000);
  // Beyond what the fields can hold the limit saturates.
  Session.SetRecordingTime(std::chrono::milliseconds(INT64_MAX));
  // INT64_MAX milliseconds times 1000 does not fit in 64 bits; the microsecond field ends above
  // 2^62 instead of wrapping negative, and the millisecond field stops at the int maximum.
  EXPECT_GT(Session.RecordingTime, int64_t{1} << 62);
  EXPECT_EQ(Session.TotalOutputDuration, std::numeric_limits<int>::max());
}

// Durations and dates both come back in microseconds, and the option name appears in the error
// text.
TEST_F(OptionValues, TimeSpecificationsAreMicroseconds) {
  using enum TCustomFFmpegHlpr::TTimeSpec;
  EXPECT_EQ(Session.ParseTimeSpec("t", "1:30", tsDuration), 90000000);
  // "2.5" is read as seconds: 2,500,000 microseconds.
  EXPECT_EQ(Session.ParseTimeSpec("ss", "2.5", tsDuration), 2500000);
  EXPECT_EQ(Session.ParseTimeSpec("timestamp", "2008-06-01T12:00:00Z", tsDate),
            int64_t{1212321600} * 1000000);
  EXPECT_EQ(ErrorOf([&] { Session.ParseTimeSpec("t", "soon", tsDuration); }),
            "Invalid duration specification for t: soon");
  EXPECT_EQ(ErrorOf([&] { Session.ParseTimeSpec("timestamp", "someday", tsDate); }),
            "Invalid date specification for timestamp: someday");
}

TEST_F(OptionValues, StatisticsFileNames) {
  // SetVStatsFile stores the given name as it is.
  Session.SetVStatsFile("/tmp/frames.log");
  EXPECT_EQ(Session.VStatsFileName, "/tmp/frames.log");

  AttachLog();
  // OpenVStats replaces that name with one in the program's folder: vstats_, six digits and .log.
  Session.OpenVStats();
  const std::string folder = platform::ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(std::regex_match(
      Session.VStatsFileName,
      std::regex(std::regex_replace(folder, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                 R"(vstats_\d{6}\.log)")))
      << Session.VStatsFileName;
  EXPECT_TRUE(LogLines.empty()); // the test program's folder is writable
}

} // namespace
