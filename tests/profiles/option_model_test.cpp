/*
 * Checks the option model that turns a chosen format and the choices on its pages into a converter
 * job's output options and output file name. The fixture gives each test a model whose output
 * folder is a fresh temporary directory and whose source is /clips/trip.vob. Tests select formats
 * or box items, set the common choices, then call BuildOutputOptions and compare the result
 * through SetFields, a one-line listing of the fields that differ from a default-built record.
 * Naming tests put files in the folder or install a reserved-name callback to see how names are
 * numbered, and BeginDialog marks where one batch of given names ends.
 */
#include "profiles/option_model.h"

#include "medialib/av_headers.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using converter::TOutputOptions;
using profiles::TOptionModel;

// The fields the model may set, in record order, as "Name=value" texts;
// fields at their defaults are left out, and so is the timestamp, which
// every job sets to 0 (checked on its own).
std::string SetFields(const TOutputOptions& o) {
  const TOutputOptions d;
  std::ostringstream text;
  // The unset value is passed apart from the field so that fields compared through a conversion
  // (durations by count, targets and norms by name) can be checked against the converted default.
  // The separator goes in only once the stream already holds text, so the result never starts or
  // ends with a space, and an untouched record gives the empty string.
  auto put = [&](const char* name, const auto& value, const auto& unset) {
    if (value != unset)
      text << (text.tellp() > 0 ? " " : "") << name << "=" << value;
  };
  put("OutputFormat", o.OutputFormat, d.OutputFormat);
  put("AudioCodec", o.AudioCodec, d.AudioCodec);
  put("AudioVolume", o.AudioVolume, d.AudioVolume);
  put("AudioChannels", o.AudioChannels, d.AudioChannels);
  put("AudioSampleRate", o.AudioSampleRate, d.AudioSampleRate);
  put("AudioBitRate", o.AudioBitRate, d.AudioBitRate);
  put("VideoCodec", o.VideoCodec, d.VideoCodec);
  put("VideoCodecTag", o.VideoCodecTag, d.VideoCodecTag);
  // A bool prints as 1 or 0 through the stream, which is why the wma case below expects
  // DisableVideo=1.
  put("DisableVideo", o.DisableVideo, d.DisableVideo);
  put("FrameRate", o.FrameRate, d.FrameRate);
  put("FrameSize", o.FrameSize, d.FrameSize);
  put("AspectRatio", o.AspectRatio, d.AspectRatio);
  put("VideoBitRate", o.VideoBitRate, d.VideoBitRate);
  put("CopyTimestamps", o.CopyTimestamps, d.CopyTimestamps);
  // Times are compared and printed as their counts, in milliseconds, so a ten second start shows
  // as StartOffset=10000 in the tests below.
  put("StartOffset", o.StartOffset.count(), d.StartOffset.count());
  put("Duration", o.Duration.count(), d.Duration.count());
  // Targets and norms are enums and are written by name, so a vcd job shows as Target=vcd and a
  // chosen NTSC norm as TargetNorm=ntsc.
  put("Target", converter::TargetName(o.Target), converter::TargetName(d.Target));
  put("TargetNorm", converter::TargetNormName(o.TargetNorm),
      converter::TargetNormName(d.TargetNorm));
  put("TargetFallbackNorm", converter::TargetNormName(o.TargetFallbackNorm),
      converter::TargetNormName(d.TargetFallbackNorm));
  return text.str();
}

// Each test gets its own temporary output folder and its own model, so no choice, given name or
// file carries from one test to the next.
class OptionModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    Model.SetOutputDirectory(Out.Path().string() + "/");
    // The length 75'500'000 is what the common page's end time starts from:
    // EndTimeFollowsEachSourceUntilTheUserSetsOne expects it to show as 75 whole seconds.
    Model.SetSource({"/clips/trip.vob", 75'500'000});
  }
  std::string OutFile(const std::string& name) { return Out.File(name); }
  void Touch(const std::string& name) { testsupport::WriteTextFile(OutFile(name), "x"); }
  // SelectItem answers with an empty string on success and an error text otherwise. A failed
  // ASSERT_EQ returns only from this helper, so the calling test goes on after a refused item.
  void Select(std::string_view box, std::string_view item) {
    ASSERT_EQ(Model.SelectItem(box, item), "");
  }

  testsupport::TTempDir Out;
  TOptionModel Model;
};

TEST_F(OptionModelTest, StartsOnTheRmButtonWithTheCommonControlsOnTheVcdPage) {
  // Built apart from the fixture's Model, so no output folder or source has been set; that is why
  // SourceContext is empty here, while every other test has one.
  const TOptionModel fresh;
  EXPECT_EQ(fresh.FormatName(), "rm10");
  EXPECT_EQ(fresh.PressedButton().Name, "btnConvertRM");
  EXPECT_EQ(fresh.ShownPage().Caption, "RM10");
  EXPECT_EQ(fresh.CommonControlsPage().Caption, "VCD");
  EXPECT_FALSE(fresh.Accepted());
  EXPECT_FALSE(fresh.SourceContext().has_value());
  EXPECT_EQ(fresh.BoxText("vcdAudioSampleRate"), "44100");
  // A box with nothing selected reports index -1, while the VCD page's rate box already holds an
  // item.
  EXPECT_EQ(fresh.SelectedIndex("aviAudioSampleRate"), -1);
  EXPECT_EQ(fresh.BoxText("ipodoptionitem"), "");
  const profiles::TCommonChoices& common = fresh.CommonChoices();
  EXPECT_FALSE(common.AudioVolumeChecked || common.DurationChecked || common.Overwrite ||
               common.CopyTimestamp);
  EXPECT_EQ(common.AudioVolumeText, "255");
  EXPECT_EQ(common.StartTimeText, "0");
  EXPECT_EQ(common.EndTimeText, "0");
}

TEST_F(OptionModelTest, SelectFormatShowsPagesAndMovesTheCommonControlsOntoTargetPages) {
  struct TStep {
    std::string_view Name, FormatName, ShownPage, CommonPage;
  };
  // The steps run in order on one model, so each row depends on the ones before. Names are trimmed
  // of case: 'IPod' and 'Vcd' give lowercase names. Formats with no page of their own ('mpeg', the
  // empty name) leave the shown page as it was. MP3, iPod and AVI pages are shown without taking
  // the common controls; only SVCD, DVD and VCD take them, and the controls stay on the last of
  // these shown.
  const TStep steps[] = {
      {"SVCD", "svcd", "SVCD", "SVCD"}, {"mp3", "mp3", "MP3", "SVCD"},
      {"mpeg", "mpeg", "MP3", "SVCD"},  {"", "", "MP3", "SVCD"},
      {"IPod", "ipod", "iPod", "SVCD"}, {"dvd", "dvd", "DVD", "DVD"},
      {"avi", "avi", "AVI", "DVD"},     {"Vcd", "vcd", "VCD", "VCD"},
  };
  for (const TStep& step : steps) {
    Model.SelectFormat(step.Name);
    EXPECT_EQ(Model.FormatName(), step.FormatName);
    EXPECT_EQ(Model.ShownPage().Caption, step.ShownPage) << step.Name;
    EXPECT_EQ(Model.CommonControlsPage().Caption, step.CommonPage) << step.Name;
  }
}

TEST_F(OptionModelTest, CategoryButtonsAndTheirCaptionLabelsSelectTheirFormat) {
  // A button the model accepts returns true, presses it and selects its format. btnConvertOther
  // selects the empty format, which keeps the DVD page shown. A name it refuses returns false and
  // leaves the pressed button as it was.
  EXPECT_TRUE(Model.CategoryButtonClick("btnConvertDVD1"));
  EXPECT_EQ(Model.PressedButton().Caption, "DVD");
  EXPECT_EQ(Model.FormatName(), "dvd");
  EXPECT_EQ(Model.CommonControlsPage().Caption, "DVD");

  EXPECT_TRUE(Model.CategoryButtonClick("btnConvertOther"));
  EXPECT_EQ(Model.PressedButton().Caption, "OTHEN");
  EXPECT_EQ(Model.FormatName(), "");
  EXPECT_EQ(Model.ShownPage().Caption, "DVD");

  EXPECT_FALSE(Model.CategoryButtonClick("btnConvertVCD"));
  EXPECT_EQ(Model.PressedButton().Caption, "OTHEN");
}

TEST_F(OptionModelTest, AcceptedOnlyAfterOkInEachShowing) {
  Model.BeginDialog();
  EXPECT_FALSE(Model.Accepted());
  Model.Accept();
  EXPECT_TRUE(Model.Accepted());
  // Each BeginDialog clears the acceptance, so an OK from an earlier showing never carries into
  // the next.
  Model.BeginDialog();
  EXPECT_FALSE(Model.Accepted());
}

// Every format with the pages at their initial choices, for the input
// /clips/trip.vob.
TEST_F(OptionModelTest, EachFormatGivesItsSettingsAndFileName) {
  struct TCase {
    std::string_view Format, FileName, Fields;
  };
  // An empty Fields means the format's job keeps every default. The disc formats and the empty
  // name end in _target_norm.mpg with the norm at its initial Auto; the empty name falls back to
  // Target=dvd but leaves the target part of its file name empty. ' PSP ' shows that the format
  // name is trimmed and its case folded.
  const TCase cases[] = {
      {"vcd", "trip(new)_vcd_auto.mpg", "Target=vcd"},
      {"svcd", "trip(new)_svcd_auto.mpg", "Target=svcd"},
      {"dvd", "trip(new)_dvd_auto.mpg", "Target=dvd"},
      {"", "trip(new)__auto.mpg", "Target=dvd"},
      {"3gp", "trip(new).3gp",
       "AudioChannels=1 AudioSampleRate=8000 AudioBitRate=7400 FrameSize=128x96"},
      {"avi", "trip(new).avi",
       "AudioChannels=1 AudioSampleRate=22050 AudioBitRate=128000 VideoBitRate=25000"},
      {"flv", "trip(new).flv", "AudioSampleRate=22050"},
      {"ipod", "trip(new).ipod", ""},
      {"mkv", "trip(new).mkv", "VideoCodec=libx264"},
      {"mov", "trip(new).mov", ""},
      {"mp4", "trip(new).mp4", ""},
      {"ogg", "trip(new).ogg", "AudioCodec=flac VideoCodec=libtheora"},
      {"psp", "trip(new).psp.mp4",
       "OutputFormat=psp AudioCodec=aac AudioSampleRate=24000 VideoCodec=mpeg4 "
       "FrameRate=15000/1001"},
      {"rm10", "trip(new).rm", "VideoCodec=rv10"},
      {"rm20", "trip(new).rm", "VideoCodec=rv20"},
      {"swf", "trip(new).swf", ""},
      {"wmv", "trip(new).wmv", "AudioCodec=wmav2 VideoCodec=wmv2"},
      {"m1v", "trip(new).m1v", ""},
      {"m2v", "trip(new).m2v", ""},
      {"aac", "trip(new).aac", ""},
      {"ac3", "trip(new).ac3", ""},
      {"mp2", "trip(new).mp2", ""},
      {"mp3", "trip(new).mp3", "AudioChannels=1 AudioSampleRate=44100 AudioBitRate=128000"},
      {"wav", "trip(new).wav", ""},
      {"wma", "trip(new).wma", "AudioCodec=wmav2 DisableVideo=1"},
      {"mpeg", "trip(new).mpeg", ""},
      {" PSP ", "trip(new).psp.mp4",
       "OutputFormat=psp AudioCodec=aac AudioSampleRate=24000 VideoCodec=mpeg4 "
       "FrameRate=15000/1001"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("format '" + std::string(c.Format) + "'");
    Model.BeginDialog(); // each case a batch of its own: the names do not number
    const TOutputOptions options = Model.BuildOutputOptions(c.Format);
    EXPECT_EQ(options.FileName, OutFile(std::string(c.FileName)));
    EXPECT_EQ(SetFields(options), c.Fields);
    EXPECT_EQ(options.Timestamp.count(), 0.0);
    // FileSuffix is what the model appended to the stem, so the file name is always the folder,
    // the stem and the suffix; for psp that suffix is .psp.mp4.
    EXPECT_EQ(options.FileName, OutFile("trip(new)") + options.FileSuffix);
  }
}

// The page's suffix as the catalogue lists it is the one its jobs get.
TEST_F(OptionModelTest, TargetNormsComeFromTheirOwnPage) {
  // These choices stay on the fixture's model for the whole loop and no BeginDialog comes between
  // the cases; the names still do not number because each case's file name differs. devNorm is
  // read both by dvd and by the empty format.
  Select("vcdNorm", "PAL");
  Select("svcdNorm", "NTSC");
  Select("devNorm", "NTSC");
  struct TCase {
    std::string_view Format, FileName;
    converter::TTargetNorm Norm;
  };
  using enum converter::TTargetNorm;
  const TCase cases[] = {
      {"vcd", "trip(new)_vcd_pal.mpg", tnPal},
      {"svcd", "trip(new)_svcd_ntsc.mpg", tnNtsc},
      {"dvd", "trip(new)_dvd_ntsc.mpg", tnNtsc},
      {"", "trip(new)__ntsc.mpg", tnNtsc},
  };
  for (const TCase& c : cases) {
    const TOutputOptions options = Model.BuildOutputOptions(c.Format);
    EXPECT_EQ(options.FileName, OutFile(std::string(c.FileName)));
    EXPECT_EQ(options.TargetNorm, c.Norm) << c.Format;
    // The fallback norm stays PAL whichever norm was chosen on any page.
    EXPECT_EQ(options.TargetFallbackNorm, tnPal);
  }
}

TEST_F(OptionModelTest, PageReadersTakeTheirBoxes) {
  struct TCase {
    std::string_view Format;
    std::vector<std::pair<std::string_view, std::string_view>> Choices;
    std::string_view Fields;
  };
  // Only fields are compared here, so a model built without a source or folder is enough. The avi
  // rows show the page's encoder choices mapped to codec names, and the iPod rows show the frame
  // size and video rate read from the item's text: QVGA gives 320x240 and 192kbps gives 192000.
  const TCase cases[] = {
      // A disc's codecs, sizes and rates are the preset's: its page gives
      // the shape and the norm.
      {"vcd",
       {{"vcdAspectRatio", "16:9"}, {"vcdNorm", "NTSC"}},
       "AspectRatio=16:9 Target=vcd TargetNorm=ntsc"},
      {"dvd", {{"devNorm", "PAL"}}, "Target=dvd TargetNorm=pal"},
      {"avi",
       {{"aviVideoEncoder", "H264"},
        {"aviAudioEncoder", "Wav"},
        {"aviAudioSampleRate", "48000"},
        {"aviVideoBitRate", "59.94"}},
       "AudioCodec=pcm_s16le AudioChannels=1 AudioSampleRate=48000 AudioBitRate=128000 "
       "VideoCodec=libx264 VideoBitRate=200000"},
      {"avi",
       {{"aviVideoEncoder", "Xvid"}, {"aviAudioEncoder", "MP3"}},
       "AudioCodec=libmp3lame AudioChannels=1 AudioSampleRate=22050 AudioBitRate=128000 "
       "VideoCodec=libxvid VideoCodecTag=XVID VideoBitRate=25000"},
      {"mp3",
       {{"mp3AudioChannel", "Stereo"}, {"mp3AudioBitRate", "160"}},
       "AudioChannels=2 AudioSampleRate=44100 AudioBitRate=160000"},
      {"ipod",
       {{"ipodoptionitem", "MP3G4 QVGA/192kbps"}},
       "AudioCodec=aac VideoCodec=mpeg4 FrameSize=320x240 VideoBitRate=192000"},
      {"ipod",
       {{"ipodoptionitem", "MP3G4 544 *416/2000kbps"}},
       "AudioCodec=aac VideoCodec=mpeg4 FrameSize=544x416 VideoBitRate=2000000"},
  };
  for (const TCase& c : cases) {
    // A fresh model for each case, so choices from one case never leak into the next.
    TOptionModel model;
    for (const auto& [box, item] : c.Choices)
      ASSERT_EQ(model.SelectItem(box, item), "");
    EXPECT_EQ(SetFields(model.BuildOutputOptions(c.Format)), c.Fields) << c.Format;
  }
}

TEST_F(OptionModelTest, AnIpodJobWithAnItemBecomesAnMp4File) {
  // With an item chosen, iPod jobs get .ipod.mp4 instead of the bare .ipod of the table above.
  // AudioBitRate stays at its default -1, so the item's rate reaches the video only.
  Select("ipodoptionitem", "MP3G4 QVGA/600kbps");
  const TOutputOptions options = Model.BuildOutputOptions("ipod");
  EXPECT_EQ(options.FileSuffix, ".ipod.mp4");
  EXPECT_EQ(options.VideoBitRate, 600000);
  EXPECT_EQ(options.AudioBitRate, -1);
}

TEST_F(OptionModelTest, ThreeGpSettingsAreFixedWhateverItsPageShows) {
  // The 3GP page's boxes are shown only: they cannot be changed and never
  // reach the job.
  EXPECT_EQ(Model.SelectItem("gpAudioSampleRate", "48000"),
            "The choice 'gpAudioSampleRate' is shown only: no format uses it");
  // The integer overload selects by index and is refused the same way.
  EXPECT_EQ(Model.SelectItem("svcdFrameSize", 3),
            "The choice 'svcdFrameSize' is shown only: no format uses it");
  EXPECT_EQ(SetFields(Model.BuildOutputOptions("3gp")),
            "AudioChannels=1 AudioSampleRate=8000 AudioBitRate=7400 FrameSize=128x96");
}

TEST_F(OptionModelTest, SelectItemRefusesWhatTheBoxDoesNotHold) {
  // A refused choice leaves the box untouched: vcdNorm still reads Auto after the two bad indices,
  // and index 2 of its three items is NTSC. A bad item name is answered with the list of items the
  // box holds.
  EXPECT_EQ(Model.SelectItem("vcdSampleRate", "44100"), "There is no choice named 'vcdSampleRate'");
  EXPECT_EQ(Model.SelectItem("aviAudioSampleRate", "44"),
            "The choice 'aviAudioSampleRate' has no item '44' (items: 22050, 24000, 44100, 48000)");
  EXPECT_EQ(Model.SelectItem("vcdNorm", 3), "The choice 'vcdNorm' has no item 3 (it has 3)");
  EXPECT_EQ(Model.SelectItem("vcdNorm", -1), "The choice 'vcdNorm' has no item -1 (it has 3)");
  EXPECT_EQ(Model.BoxText("vcdNorm"), "Auto");
  EXPECT_EQ(Model.SelectItem("vcdNorm", 2), "");
  EXPECT_EQ(Model.BoxText("vcdNorm"), "NTSC");
}

// While the box is unchecked the text is refused (false) and the initial 255 stays, which is what
// checking the box then gives. Formats without a volume reader (mp4) keep -1 even when checked,
// and text that is not a number gives -1.
TEST_F(OptionModelTest, VolumeIsTakenOnlyWhenItsBoxIsChecked) {
  EXPECT_FALSE(Model.SetAudioVolumeText("128"));
  EXPECT_EQ(Model.BuildOutputOptions("avi").AudioVolume, -1);
  Model.SetAudioVolumeChecked(true);
  EXPECT_EQ(Model.BuildOutputOptions("avi").AudioVolume, 255);
  EXPECT_EQ(Model.BuildOutputOptions("mp3").AudioVolume, 255);
  EXPECT_EQ(Model.BuildOutputOptions("mp4").AudioVolume, -1); // no reader
  EXPECT_TRUE(Model.SetAudioVolumeText("300"));
  EXPECT_EQ(Model.BuildOutputOptions("dvd").AudioVolume, 300);
  EXPECT_TRUE(Model.SetAudioVolumeText("loud"));
  EXPECT_EQ(Model.BuildOutputOptions("dvd").AudioVolume, -1);
}

TEST_F(OptionModelTest, CopyTimestampReachesOnlyMp3Jobs) {
  Model.SetCopyTimestamp(true);
  EXPECT_TRUE(Model.BuildOutputOptions("mp3").CopyTimestamps);
  EXPECT_FALSE(Model.BuildOutputOptions("avi").CopyTimestamps);
}

TEST_F(OptionModelTest, DurationWindowInMilliseconds) {
  struct TCase {
    std::string_view Start, End;
    int StartOffset, Duration;
  };
  // Start and End are seconds; the offset is Start in milliseconds and the duration is End minus
  // Start in milliseconds. An End of 0 gives no duration, and empty or unreadable text reads as 0.
  // Nothing orders the window: 60 to 10 gives -50000. A start too large for milliseconds in an int
  // is held at 2147483647.
  const TCase cases[] = {
      {"10", "60", 10000, 50000},  {"0", "60", 0, 60000},
      {"10", "0", 10000, 0},       {"", "abc", 0, 0},
      {"60", "10", 60000, -50000}, {"2147483647", "2147483647", 2147483647, 0},
  };
  // Start text is refused while the duration box is unchecked, and then the mp4 job sets nothing
  // at all.
  EXPECT_FALSE(Model.SetStartTimeText("10"));
  EXPECT_EQ(SetFields(Model.BuildOutputOptions("mp4")), "");
  Model.SetDurationChecked(true);
  for (const TCase& c : cases) {
    ASSERT_TRUE(Model.SetStartTimeText(std::string(c.Start)));
    ASSERT_TRUE(Model.SetEndTimeText(std::string(c.End)));
    const TOutputOptions options = Model.BuildOutputOptions("mp4");
    EXPECT_EQ(options.StartOffset.count(), c.StartOffset) << c.Start << "-" << c.End;
    EXPECT_EQ(options.Duration.count(), c.Duration) << c.Start << "-" << c.End;
  }
}

TEST_F(OptionModelTest, EndTimeFollowsEachSourceUntilTheUserSetsOne) {
  // The end time starts as the source's length in whole seconds and follows each new source:
  // 20'999'999 gives 20, and with start 5 a duration of 15000. Once SetEndTimeText has been called
  // the text is the user's, so a longer source leaves 12 in place and 12 - 5 gives 7000.
  EXPECT_EQ(Model.CommonChoices().EndTimeText, "75");
  Model.SetDurationChecked(true);
  ASSERT_TRUE(Model.SetStartTimeText("5"));
  EXPECT_EQ(Model.BuildOutputOptions("avi").Duration.count(), 70000);
  Model.SetSource({"/clips/short.vob", 20'999'999});
  EXPECT_EQ(Model.BuildOutputOptions("avi").Duration.count(), 15000);

  ASSERT_TRUE(Model.SetEndTimeText("12"));
  Model.SetSource({"/clips/long.vob", 600'000'000});
  EXPECT_EQ(Model.CommonChoices().EndTimeText, "12");
  EXPECT_EQ(Model.BuildOutputOptions("avi").Duration.count(), 7000);
}

TEST_F(OptionModelTest, SetSourceTakesTheTasksInputNameAndLength) {
  const std::string url = "/media/clips/holiday.mkv";
  Model.SetSource(converter::TTaskSource{url, 59'999'999});
  ASSERT_TRUE(Model.SourceContext().has_value());
  EXPECT_EQ(Model.SourceContext()->FileName, url);
  EXPECT_EQ(Model.CommonChoices().EndTimeText, "59");
  EXPECT_EQ(Model.BuildOutputOptions("avi").FileName, OutFile("holiday(new).avi"));

  // A container that does not tell its length.
  Model.SetSource(converter::TTaskSource{url, AV_NOPTS_VALUE});
  // AV_NOPTS_VALUE, the libraries' marker for an unknown time, leaves the end time text at 0.
  EXPECT_EQ(Model.CommonChoices().EndTimeText, "0");
}

TEST_F(OptionModelTest, ExistingFilesAreNumberedPastUnlessOverwriting) {
  struct TCase {
    std::vector<std::string> Present;
    bool Overwrite;
    std::string Expected;
  };
  // Numbering starts with no digit, then 1, 2 and so on, and takes the first free name, so a free
  // (new) is used even when (new1) exists. With Overwrite set the unnumbered name is given even
  // though it is on disk.
  const TCase cases[] = {
      {{}, false, "trip(new).avi"},
      {{"trip(new).avi"}, false, "trip(new1).avi"},
      {{"trip(new).avi", "trip(new1).avi", "trip(new2).avi"}, false, "trip(new3).avi"},
      {{"trip(new1).avi"}, false, "trip(new).avi"},
      {{"trip(new).avi", "trip(new1).avi"}, true, "trip(new).avi"},
  };
  for (const TCase& c : cases) {
    // Each case uses its own directory and model, so neither earlier files nor names given earlier
    // count.
    testsupport::TTempDir dir;
    TOptionModel model;
    model.SetOutputDirectory(dir.Path().string() + "/");
    model.SetSource({"/clips/trip.vob", 0});
    model.SetOverwrite(c.Overwrite);
    for (const std::string& name : c.Present)
      testsupport::WriteTextFile(dir.File(name), "x");
    EXPECT_EQ(model.BuildOutputOptions("avi").FileName, dir.File(c.Expected))
        << c.Present.size() << " present, overwrite " << c.Overwrite;
  }
}

// Two inputs of one name in a batch (or one added twice) must not write the
// same file: nothing exists on disk yet when the second name is made.
TEST_F(OptionModelTest, NamesGivenInABatchAreNotGivenAgain) {
  // Overwrite is on, so files on disk play no part: the second name is numbered only because the
  // first was already given in this batch. The .mpeg name starts unnumbered, as numbering goes by
  // stem and suffix.
  Model.SetOverwrite(true);
  Model.BeginDialog();
  EXPECT_EQ(Model.BuildOutputOptions("avi").FileName, OutFile("trip(new).avi"));
  Model.SetSource({"/other/trip.mp4", 0});
  EXPECT_EQ(Model.BuildOutputOptions("avi").FileName, OutFile("trip(new1).avi"));
  EXPECT_EQ(Model.BuildOutputOptions("mpeg").FileName, OutFile("trip(new).mpeg"));

  Model.BeginDialog(); // the next batch may replace the first batch's files
  EXPECT_EQ(Model.BuildOutputOptions("avi").FileName, OutFile("trip(new).avi"));
}

// Thousands of files of one name (from as many folders) into one folder:
// each gets a name of its own, never one in the folder or reserved, and
// goes on from the number the one before took instead of trying every
// earlier name again (which made adding slower with every such file).
TEST_F(OptionModelTest, ManyFilesOfOneNameGoOnFromTheLastNumber) {
  testsupport::TTempDir dir;
  // A model of its own, so nothing the fixture did is held as given in this batch.
  TOptionModel model;
  model.SetOutputDirectory(dir.Path().string() + "/");
  model.BeginDialog();
  for (const char* present : {"trip(new2).avi", "trip(new7).avi"})
    testsupport::WriteTextFile(dir.File(present), "x");
  int asked = 0;
  // The callback is asked about candidate names; trip(new5).avi is refused through it, and
  // counting the calls bounds how many names were tried.
  model.SetNameReserved([&](const std::string& name) {
    ++asked;
    return name == dir.File("trip(new5).avi");
  });
  constexpr int kFiles = 300;
  std::set<std::string> given;
  for (int i = 0; i < kFiles; ++i) {
    model.SetSource({"/clips/" + std::to_string(i) + "/trip.vob", 0});
    given.insert(model.BuildOutputOptions("avi").FileName);
  }
  // 300 sources of one stem give 300 distinct names. Numbers 2, 5 and 7 are skipped, so the
  // unnumbered name plus 1 to 302 less those three makes exactly 300.
  EXPECT_EQ(given.size(), static_cast<std::size_t>(kFiles));
  for (const char* never : {"trip(new2).avi", "trip(new5).avi", "trip(new7).avi"})
    EXPECT_FALSE(given.contains(dir.File(never))) << never;
  EXPECT_TRUE(given.contains(dir.File("trip(new).avi")));
  EXPECT_TRUE(given.contains(dir.File("trip(new302).avi"))); // three numbers were taken
  // The bound allows about one question per name given plus the three skipped numbers.
  EXPECT_LE(asked, kFiles + 3) << "names tried";
  // Another ending or name starts its own row.
  EXPECT_EQ(model.BuildOutputOptions("mpeg").FileName, dir.File("trip(new).mpeg"));
  model.SetSource({"/clips/walk.vob", 0});
  EXPECT_EQ(model.BuildOutputOptions("avi").FileName, dir.File("walk(new).avi"));
}

// Only the extension after the last dot of the final path part is dropped: a dot in a folder
// (/a.b/noext) is kept out of it, and a name without a folder works too. 'AVI' shows the format
// name's case is folded.
TEST_F(OptionModelTest, OnlyTheLastDotOfTheFileNameStartsItsExtension) {
  struct TCase {
    std::string Source, Expected;
  };
  const TCase cases[] = {
      {"/a.b/noext", "noext(new).avi"},
      {"/clips/my.holiday.vob", "my.holiday(new).avi"},
      {"relative.avi", "relative(new).avi"},
  };
  for (const TCase& c : cases) {
    // A new batch each time, so no earlier name is held as given.
    Model.BeginDialog();
    Model.SetSource({c.Source, 0});
    EXPECT_EQ(Model.BuildOutputOptions("AVI").FileName, OutFile(c.Expected)) << c.Source;
  }
}

TEST_F(OptionModelTest, OutputFolderTextGetsItsSeparator) {
  // ChooseOutputFolder adds a separator only when one is missing, so the root stays a single '/'.
  Model.ChooseOutputFolder("/srv/videos");
  EXPECT_EQ(Model.OutputDirectory(), "/srv/videos/");
  Model.ChooseOutputFolder("/");
  EXPECT_EQ(Model.OutputDirectory(), "/");
  // A typed folder without its separator still holds the file.
  Model.SetOutputDirectory("/srv/videos");
  EXPECT_EQ(Model.BuildOutputOptions("avi").FileName, "/srv/videos/trip(new).avi");
}

} // namespace
