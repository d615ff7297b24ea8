// The second pass checks the statistics text before an encoder that trusts
// it reads it: a damaged log is refused with what is wrong, the run leaves
// no output, and a log the first pass wrote still goes through.
#include "engine/pass_statistics.h"
#include "tests/engine/transcode_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace transcodetest {
namespace {

namespace fs = std::filesystem;

const char* const kEntry0 = "in:0 out:0 type:1 q:236 itex:2210 ptex:0 mv:0 misc:51 fcode:1 "
                            "bcode:1 mc-var:0 var:43157 icount:300 skipcount:0 hbits:36;\n";
const char* const kEntry1 = "in:1 out:1 type:2 q:295 itex:0 ptex:117 mv:38 misc:29 fcode:1 "
                            "bcode:1 mc-var:3019 var:0 icount:0 skipcount:212 hbits:41;\n";

TEST(PassStatistics, EveryEntryMustBeOneTheFirstPassWrites) {
  const std::string good = std::string(kEntry0) + kEntry1;
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const struct {
    std::string Text;
    std::string Damage;
  } cases[] = {
      {good, ""},
      {"", "it holds no entry"},
      {"in:0 out:0 type:1", "it holds no entry"},
      {replaced(" hbits:41", ""), "entry 2 is incomplete"},
      {replaced("in:1 ", "in:2 "), "entry 2 has a picture number out of range"},
      {replaced("in:0 ", "in:-1 "), "entry 1 has a picture number out of range"},
      {replaced("in:0 ", "in:99999999999 "), "entry 1 has a picture number out of range"},
      {replaced("type:2", "type:9"), "entry 2 has an unknown picture type"},
      {replaced("type:1", "type:0"), "entry 1 has an unknown picture type"},
      {replaced("mv:38", "mv:-38"), "entry 2 has a negative or zero figure"},
      {replaced("q:236", "q:0"), "entry 1 has a negative or zero figure"},
      {";" + good, "entry 1 is incomplete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(engine::DamageInPassStatistics(c.Text), c.Damage);
  }
}

// Every picture at quantiser 31 (3658 in the rate control's units): the
// texture bits scaled down from the first pass's quantiser, motion and
// header bits as they were.
TEST(PassStatistics, TheLowestSecondPassRateIsEveryPictureAtTheCoarsestQuantiser) {
  const std::string text = std::string(kEntry0) + kEntry1;
  // (2210 * 236 + 117 * 295) / 3658 + 51 + 38 + 29 bits over 2 pictures at 25 per second.
  EXPECT_NEAR(engine::LowestSecondPassBitRate(text, 25, 31), 3375.20, 0.01);
  EXPECT_NEAR(engine::LowestSecondPassBitRate(text, 50, 31), 6750.40, 0.01);
  EXPECT_EQ(engine::LowestSecondPassBitRate("in:0 damaged;", 25, 31), 0);
}

TEST_F(TTranscodeTest, ASecondPassRefusesADamagedLogAndTakesTheFirstPasssOwn) {
  const std::string input = Clip("in.mp4", ClipOf("mp4", 1));
  const std::string stats = Dir.File("stats");
  OpenInput(input);
  CreateOutput(Dir.File("first.avi"), "pass=1\nan\nvcodec=mpeg4\npasslogfile=" + stats);
  ASSERT_EQ(Run(), "");
  const std::string written = testsupport::ReadWholeFile(stats + "-0.log");
  EXPECT_EQ(engine::DamageInPassStatistics(written), "");

  std::string damaged = written;
  damaged.replace(damaged.find("type:"), 6, "type:7");
  testsupport::WriteTextFile(stats + "-0.log", damaged);
  Session.Prepare();
  Session.SetVerbosity(0);
  OpenInput(input);
  CreateOutput(Dir.File("second.avi"), "pass=2\nan\nvcodec=mpeg4\npasslogfile=" + stats);
  EXPECT_EQ(Run(), "The two-pass log file '" + stats +
                       "-0.log' is damaged (entry 1 has an unknown picture type); run the "
                       "first pass again");
  EXPECT_FALSE(fs::exists(Dir.File("second.avi")));

  // The first pass's own log: too low a bit rate for it is refused (the
  // library would free its rate control twice), one it can reach converts.
  testsupport::WriteTextFile(stats + "-0.log", written);
  // An option the encoder opens with counts: at quantiser 2 at most, the
  // rate that converts above is far too low.
  const struct {
    int BitRate;
    const char* More;
    bool Converts;
  } rates[] = {{2000, "", false}, {400000, "", true}, {400000, "\nqmax=2", false}};
  for (const auto& rate : rates) {
    SCOPED_TRACE(std::to_string(rate.BitRate) + rate.More);
    fs::remove(Dir.File("second.avi"));
    Session.Prepare();
    Session.SetVerbosity(0);
    OpenInput(input);
    CreateOutput(Dir.File("second.avi"), "pass=2\nan\nvcodec=mpeg4\nb=" +
                                             std::to_string(rate.BitRate) + rate.More + "\npasslogfile=" + stats);
    const std::string error = Run();
    if (rate.Converts) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(testsupport::ProbeMedia(Dir.File("second.avi")).First(AVMEDIA_TYPE_VIDEO)->DecodeErrors, 0);
    } else {
      EXPECT_EQ(error.rfind("The video bit rate of " + std::to_string(rate.BitRate) +
                                " bit/s is too low for the two-pass "
                            "statistics of output stream #0.0: they need at least ", 0),
                0u)
          << error;
      EXPECT_FALSE(fs::exists(Dir.File("second.avi")));
    }
  }

  // Encoders that read another format of their own are left to it.
  EXPECT_TRUE(engine::ReadsMpegVideoPassStatistics(*ff::avcodec_find_encoder_by_name("mpeg4")));
  if (const AVCodec* xvid = ff::avcodec_find_encoder_by_name("libxvid")) {
    EXPECT_FALSE(engine::ReadsMpegVideoPassStatistics(*xvid));
  }
}

} // namespace
} // namespace transcodetest
