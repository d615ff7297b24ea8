// Blocks of name=value lines applied to a session.
#include "tests/engine/options/option_session_fixture.h"

namespace {

using optiontest::ErrorOf;

// Uses the shared fixture unchanged, so every test starts from a prepared session.
class OptionLines : public optiontest::TOptionSession {};

TEST_F(OptionLines, EveryLineBreakFormSeparatesLines) {
  // One text mixes CRLF, a lone CR and a lone LF; each ends a line, so four options apply.
  Session.ApplyOptionLines("vn\r\nan\rsn\ntitle=x");
  EXPECT_EQ(Session.VideoDisable, 1);
  EXPECT_EQ(Session.AudioDisable, 1);
  EXPECT_EQ(Session.SubtitleDisable, 1);
  EXPECT_EQ(Session.Title, "x");
}

TEST_F(OptionLines, OnlyTheWholeTextIsTrimmed) {
  // Leading "\r\n\t " and trailing " \n \t" are cut from the whole text before it is split into
  // lines, and the blank line in the middle raises nothing.
  Session.ApplyOptionLines("\r\n\t title=a b \nvn\n an\n\ncomment= c \n \t");
  EXPECT_EQ(Session.Title, "a b "); // the first blanks belong to the text
  EXPECT_EQ(Session.VideoDisable, 1);
  EXPECT_EQ(Session.AudioDisable, 0); // " an" is no option of the table
  // The trim of the whole text also took the blank after "c", while the blank before it stays part
  // of the value.
  EXPECT_EQ(Session.Comment, " c");
}

TEST_F(OptionLines, TheValueIsEverythingAfterTheFirstEquals) {
  Session.ApplyOptionLines("title=a=b\nauthor=\ncomment==");
  EXPECT_EQ(Session.Title, "a=b");
  EXPECT_EQ(Session.Author, "");
  EXPECT_EQ(Session.Comment, "=");
}

TEST_F(OptionLines, AFailingLineStopsTheRestAndKeepsWhatCameBefore) {
  // Lines apply in order and the first exception leaves the method: the title is set, map raises,
  // and the author line is never reached.
  EXPECT_EQ(ErrorOf([&] { Session.ApplyOptionLines("title=kept\nmap=0:0\nauthor=lost"); }),
            "TODO: option - map");
  EXPECT_EQ(Session.Title, "kept");
  EXPECT_EQ(Session.Author, "");

  // A range failure stops the same way: qdiff stays 4 from the first line and "vn" is not applied.
  EXPECT_EQ(ErrorOf([&] { Session.ApplyOptionLines("qdiff=4\nqdiff=40\nvn"); }),
            "qdiff must be >= 1 and <= 31");
  EXPECT_EQ(Session.VideoQDiff, 4);
  EXPECT_EQ(Session.VideoDisable, 0);
}

TEST_F(OptionLines, ALaterLineOverridesAnEarlierOne) {
  // ar=0 does not replace the 48000 of the line before it, because a zero rate leaves the earlier
  // value.
  Session.ApplyOptionLines("ar=22050\nar=48000\nar=0");
  EXPECT_EQ(Session.AudioSampleRate, 48000);
}

TEST_F(OptionLines, PrivateOptionsReachTheDictionaries) {
  // Lines go through the same path as single options: unknown names are kept privately, while "g"
  // goes to the video defaults and not to a dictionary.
  Session.ApplyOptionLines("preset=slow\r\ncrf=20\r\ng=50");
  EXPECT_STREQ(Session.PrivateCodecOptions[AVMEDIA_TYPE_VIDEO].Get("preset"), "slow");
  EXPECT_STREQ(Session.PrivateCodecOptions[AVMEDIA_TYPE_VIDEO].Get("crf"), "20");
  EXPECT_STREQ(Session.PrivateFormatOptions.Get("crf"), "20");
  EXPECT_EQ(Session.PrivateCodecOptions[AVMEDIA_TYPE_VIDEO].Get("g"), nullptr);
  EXPECT_EQ(Defaults(AVMEDIA_TYPE_VIDEO).gop_size, 50);
}

TEST_F(OptionLines, AnEmptyTextDoesNothing) {
  // Text of blanks only is trimmed to nothing, so neither call sets an option or keeps a private
  // one.
  Session.ApplyOptionLines("");
  Session.ApplyOptionLines(" \r\n\t");
  EXPECT_TRUE(Session.OptionNames.empty());
  EXPECT_EQ(Session.PrivateFormatOptions.Count(), 0);
}

} // namespace
