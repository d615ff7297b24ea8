#include "tests/app/main_window_fixture.h"

#include "tests/support/media_probe.h"

#include <filesystem>

namespace app {
void PrintTo(const TRejectedFile& file, std::ostream* os) {
  *os << "{\"" << file.FileName << "\", \"" << file.Reason << "\"}";
}
} // namespace app

namespace apptest {
namespace {

TEST_F(MainWindowFixture, BatchWithABrokenFileAddsTheOthersAndLogsEachFile) {
  const std::string first = Clip("first.avi");
  const std::string broken = Dir.File("broken.avi");
  testsupport::WriteTextFile(broken, "not a video");
  const std::string third = Clip("third.mp4", "mp4");
  Add({first, broken, third});

  // The open dialog's filter, exactly.
  ASSERT_EQ(View.Filters.size(), 1u);
  EXPECT_EQ(
      View.Filters[0],
      "Video/Audio/Picture "
      "Files|*.AVI;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;"
      "*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*."
      "MP2;*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;*.BMP;*.GIF;*.JPEG;*.JPG;*."
      "PNG|Video "
      "Files|*.AVI;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;"
      "*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV|Audio "
      "Files|*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;"
      "*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS|Picture Files|*.BMP;*.GIF;*.JPEG;*.JPG;*.PNG|All "
      "Files(*.*)|*.*");
  // The option window is shown once, prepared from the first file.
  EXPECT_EQ(View.OptionWindowShown, 1);
  EXPECT_EQ(View.OptionWindowShows,
            (std::vector<std::string>{Dir.Path().string() + "/", first,
                                      std::to_string(std::filesystem::file_size(first))}));

  EXPECT_EQ(Captions(), (std::vector<std::string>{"first.avi", "third.mp4"}));
  EXPECT_EQ(Model.REDAR().TaskCount(), 2);
  const app::JobRow row = Model.Row(1);
  EXPECT_EQ(row.InputFileName, third);
  EXPECT_NEAR(row.InputDurationUs, 1000000, 50000);
  EXPECT_EQ(row.InputSizeBytes, static_cast<int64_t>(std::filesystem::file_size(third)));
  EXPECT_EQ(row.OutputFileName, Dir.Path().string() + "/third(new).avi");
  EXPECT_TRUE(row.Checked); // Add checked the select-all box
  app::TTaskStatus waiting;
  waiting.ExpectedLengthMs = row.InputDurationUs / 1000;
  EXPECT_EQ(Model.TaskStatus(1), waiting);

  EXPECT_EQ(ListLines(), (std::vector<std::string>{
                             "", "***File loaded.", "",                                    //
                             "", "***File load error: " + broken + ": Unknown format", "", //
                             "", "***File loaded.", ""}));
}

TEST_F(MainWindowFixture, DatFilesAreReadAsMpegProgramStreams) {
  const struct {
    const char* Name;
    const char* InputFormat;
  } cases[] = {{"CLIP.DAT", "mpeg"}, {".DAT", "mpeg"}, {"vcd.track.Dat", "mpeg"},
               {"clip.mpg", ""}, {"dat", ""}, {"clip.dat.mpg", ""}};
  for (const auto& c : cases) {
    Add({Clip(c.Name, "mpeg")});
    ASSERT_EQ(Model.RowCount(), 1) << c.Name;
    EXPECT_EQ(Model.REDAR().Session(0).InputOptions.InputFormat, c.InputFormat) << c.Name;
    Model.SelectAll(true);
    Model.Remove();
  }
}

TEST_F(MainWindowFixture, CancelledDialogsAddNothingAndLogNothing) {
  const std::string clip = Clip("clip.avi");
  View.Files = std::nullopt; // the open dialog is cancelled
  Model.AddFiles();
  EXPECT_EQ(View.OptionWindowShown, 0);
  View.AcceptOptions = false; // the option window is left without OK
  Add({clip});
  EXPECT_EQ(View.OptionWindowShown, 1);
  EXPECT_EQ(Model.RowCount(), 0);
  EXPECT_EQ(Model.REDAR().TaskCount(), 0);
  EXPECT_EQ(Model.LogLines().Count(), 0u);
}

// The first file's size is shown in the option window; a file that went
// away after it was chosen stops the batch with a message.
TEST_F(MainWindowFixture, FirstFileThatCannotBeReadStopsTheBatch) {
  const std::string missing = Dir.File("gone.avi");
  Add({missing, Clip("kept.avi")});
  EXPECT_EQ(View.OptionWindowShown, 0);
  EXPECT_EQ(Model.RowCount(), 0);
  EXPECT_EQ(View.Messages, (std::vector<TMessage>{{"Could not read the size of '" + missing +
                                                       "': No such file or directory",
                                                   "Kelvaro Video Converter"}}));
}

// A task is converted once: after a finished run every Add starts a new list.
TEST_F(MainWindowFixture, AddAfterAFinishedRunReplacesTheList) {
  Add({Clip("run.avi")});
  Model.Start();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Model.CompletedCount(), 2);
  Add({Clip("second.avi")});
  Add({Clip("third.avi")});
  EXPECT_EQ(Captions(), (std::vector<std::string>{"third.avi"}));
  EXPECT_EQ(Model.REDAR().TaskCount(), 1);
}

// Remove takes what the user picked: the selected rows, else the checked
// ones; the whole list only after a question.
TEST_F(MainWindowFixture, RemoveTakesOnlyWhatWasPicked) {
  Model.Remove();
  EXPECT_EQ(View.Messages,
            (std::vector<TMessage>{{"You have to add a video file.", "Kelvaro Video Converter"}}));

  const std::string a = Clip("a.avi"), b = Clip("b.avi"), c = Clip("c.avi"), d = Clip("d.avi");
  Add({a, b, c, d});
  EXPECT_TRUE(Model.SelectAllChecked()); // Add checks every row

  Model.SelectRow(1); // one selected row, every row checked: that row only
  Model.Remove();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"a.avi", "c.avi", "d.avi"}));
  ASSERT_EQ(Model.REDAR().TaskCount(), 3);
  EXPECT_EQ(Model.REDAR().Session(1).InputFileName, c); // rows and tasks stay paired
  EXPECT_TRUE(View.Questions.empty());

  Model.SelectRows({0, 2});
  Model.Remove();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"c.avi"}));
  EXPECT_EQ(Model.REDAR().Session(0).InputFileName, c);

  Add({a, b});
  Model.SelectAll(false);
  Model.Remove(); // nothing selected or checked
  EXPECT_EQ(Model.RowCount(), 3);
  Model.SetRowChecked(2, true); // nothing selected: the checked rows
  Model.Remove();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"c.avi", "a.avi"}));
  EXPECT_TRUE(View.Questions.empty());

  // Every row picked: asked, and Cancel keeps them.
  Model.SelectAll(true);
  View.AskAnswer = 1;
  Model.Remove();
  EXPECT_EQ(Model.RowCount(), 2);
  ASSERT_EQ(View.Questions.size(), 1u);
  EXPECT_EQ(View.Questions[0].Text,
            "Remove all 2 files from the list?\r\nThe files themselves are not touched.");
  EXPECT_EQ(View.QuestionButtons[0], (std::vector<std::string>{"Remove all", "Cancel"}));
  View.AskAnswer = -1; // dismissed
  Model.Remove();
  EXPECT_EQ(Model.RowCount(), 2);
  View.AskAnswer = 0;
  Model.Remove();
  EXPECT_EQ(Model.RowCount(), 0);
  EXPECT_EQ(Model.REDAR().TaskCount(), 0);
  EXPECT_EQ(View.Messages.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(a)); // the inputs stay
}

// The run's workers use the tasks: the list does not change under them.
TEST_F(MainWindowFixture, AddAndRemoveAreRefusedDuringARun) {
  Add({Clip("a.avi"), Clip("b.avi")});
  Settings.ThreadMode = false; // nothing runs until the main thread gets there
  Model.Start();
  ASSERT_FALSE(Model.CanChangeList());
  View.Files = {Clip("c.avi")};
  Model.AddFiles();
  EXPECT_EQ(View.Filters.size(), 1u); // no open dialog
  Model.Remove();
  Model.Pause();
  Model.Remove();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"a.avi", "b.avi"}));
  Model.Stop();
  EXPECT_TRUE(Model.CanChangeList());
}

// Two files of one name from different folders, added in two batches into
// one output folder with "overwrite" on, would both be converted into the
// same output: the second is refused instead of overwriting the first.
TEST_F(MainWindowFixture, TwoFilesAreNeverConvertedIntoOneOutput) {
  std::filesystem::create_directories(Dir.File("a"));
  std::filesystem::create_directories(Dir.File("b"));
  const std::string first = Clip("a/clip.avi"), second = Clip("b/clip.avi");
  View.Choose = [this](profiles::TOptionModel& options) {
    options.ChooseOutputFolder(Dir.File("a"));
    options.SetOverwrite(true);
  };
  Add({first});
  Add({second});
  EXPECT_EQ(Captions(), (std::vector<std::string>{"clip.avi"}));
  EXPECT_EQ(Model.REDAR().TaskCount(), 1);
  const std::string output = Dir.File("a/clip(new).avi");
  EXPECT_EQ(ListLines(), (std::vector<std::string>{"", "***File loaded.", "", "",
                                                   "***Cannot convert: Could not use '" + output +
                                                       "' as the output: '" + first +
                                                       "' of the list is already converted into it",
                                                   ""}));
}

// A command line's list may name anything: what is not a file gets no row
// and is rejected with the reason, as is a file that cannot be converted;
// the others are added as from the open dialog.
TEST_F(MainWindowFixture, GivenFilesAreAddedOrRejectedWithTheirReasons) {
  const std::string missing = Dir.File("missing.avi");
  const std::string folder = Dir.File("folder.avi");
  std::filesystem::create_directories(folder);
  const std::string good = Clip("good.avi");
  const std::string broken = Dir.File("broken.avi");
  testsupport::WriteTextFile(broken, "not a video");
  Model.AddFiles({missing, folder, good, broken});
  ASSERT_TRUE(FinishAdding());

  EXPECT_TRUE(View.Filters.empty()); // no open dialog
  ASSERT_EQ(View.OptionWindowShown, 1);
  EXPECT_EQ(View.OptionWindowShows[1], good); // the first that is a file
  EXPECT_EQ(Captions(), (std::vector<std::string>{"good.avi"}));
  EXPECT_EQ(Model.RejectedFiles(),
            (std::vector<app::TRejectedFile>{
                {missing, "No such file or directory"},
                {folder, "It is a folder, not a media file"},
                {broken, "Unknown format"}}));
  EXPECT_EQ(
      ListLines(),
      (std::vector<std::string>{
          "", "***File load error: Could not open '" + missing + "': No such file or directory",
          "", //
          "", "***File load error: '" + folder + "' is a folder, not a media file",
          "",                        //
          "", "***File loaded.", "", //
          "", "***File load error: " + broken + ": Unknown format", ""}));

  // Each batch tells its own; a file whose output cannot be made is one of
  // them (an iPod job without its profile has no output format).
  View.Format = "ipod";
  const std::string other = Clip("other.avi");
  Model.AddFiles({other});
  ASSERT_TRUE(FinishAdding());
  EXPECT_EQ(Model.RejectedFiles(), (std::vector<app::TRejectedFile>{
                                       {other, "Unable to find a suitable output format for '" +
                                                   Dir.File("other(new).ipod") + "'"}}));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"good.avi"}));
}

} // namespace
} // namespace apptest
