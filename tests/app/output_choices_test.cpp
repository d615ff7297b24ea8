// The desktop remembers the last format, its page's choices and the output
// folder the user chose; a folder that cannot take the outputs is named at
// Start.
#include "app/output_choices.h"
#include "app/settings_store.h"
#include "platform/file_identity.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/media_probe.h"

#include <filesystem>

namespace {

using apptest::MainWindowFixture;

TEST(OutputChoices, AreKeptInTheSettingsFileAcrossSessions) {
  const testsupport::TTempDir dir;
  const app::TSettingsStore store(QString::fromStdString(dir.File("config/settings.conf")));
  app::TMyRegistryInfo first;
  store.LoadSettings(first);
  // The very first start: the window's own initial format.
  profiles::TOptionModel fresh;
  app::RestoreOutputChoices(first, fresh);
  EXPECT_EQ(fresh.FormatName(), "rm10");
  EXPECT_EQ(fresh.PressedButton().Name, "btnConvertRM");

  const struct {
    const char* format;
    const char* button; // pressed after a restart; "" none
  } cases[] = {
      {"mp3", ""}, {"dvd", "btnConvertDVD"}, {"", "btnConvertOther"}, {"mpeg", "btnConvertMPEG"}};
  for (const auto& c : cases) {
    profiles::TOptionModel chosen;
    if (*c.button) {
      ASSERT_TRUE(chosen.CategoryButtonClick(c.button));
    } else {
      chosen.SelectFormat(c.format);
    }
    ASSERT_EQ(chosen.SelectItem("mp3AudioBitRate", "160"), "");
    ASSERT_EQ(chosen.SelectItem("devNorm", "PAL"), "");
    ASSERT_EQ(chosen.SelectItem("ipodoptionitem", 2), "");
    app::RememberOutputChoices(chosen, first);
    ASSERT_TRUE(store.SaveOutputChoices(first));

    app::TMyRegistryInfo next; // the next session
    store.LoadSettings(next);
    profiles::TOptionModel restored;
    app::RestoreOutputChoices(next, restored);
    EXPECT_EQ(restored.FormatName(), c.format);
    if (*c.button) {
      EXPECT_EQ(restored.PressedButton().Name, c.button);
    }
    EXPECT_EQ(restored.BoxText("mp3AudioBitRate"), "160") << c.format;
    EXPECT_EQ(restored.BoxText("devNorm"), "PAL") << c.format;
    EXPECT_EQ(restored.SelectedIndex("ipodoptionitem"), 2) << c.format;
    EXPECT_EQ(restored.BoxText("aviAudioChannel"), "Mono") << c.format; // untouched boxes
  }
}

TEST(OutputChoices, UnknownOrDamagedValuesArePassedOver) {
  app::TMyRegistryInfo record;
  record.LastFormat = "betamax";
  record.LastChoices = "noSuchBox=1;mp3AudioBitRate=99;aviAudioChannel=1;=;vcdNorm=x";
  profiles::TOptionModel model;
  app::RestoreOutputChoices(record, model);
  EXPECT_EQ(model.FormatName(), "rm10");
  EXPECT_EQ(model.BoxText("mp3AudioBitRate"), "128");
  EXPECT_EQ(model.BoxText("aviAudioChannel"), "Stereo");
  EXPECT_EQ(model.BoxText("vcdNorm"), "Auto");
}

TEST_F(MainWindowFixture, AChosenOutputFolderIsKeptForLaterBatches) {
  const std::string out = Dir.File("out") + "/";
  std::filesystem::create_directories(out);
  std::filesystem::create_directories(Dir.File("elsewhere"));
  View.Choose = [&](profiles::TOptionModel& options) { options.ChooseOutputFolder(out); };
  Add({Clip("first.avi")});
  ASSERT_EQ(Model.RowCount(), 1);
  EXPECT_EQ(platform::FolderOf(Model.Row(0).OutputFileName) + "/", out);
  EXPECT_EQ(Model.ChosenOutputFolder(), out);

  // The next batch, from another folder: the option window shows the chosen
  // folder, not the new first file's.
  View.Choose = {};
  const std::string second =
      testsupport::MakeClip(Dir, "elsewhere/second.avi", testsupport::SmallClip("avi"));
  Add({second});
  EXPECT_EQ(View.OptionWindowShows[0], out);
  ASSERT_EQ(Model.RowCount(), 2);
  EXPECT_EQ(platform::FolderOf(Model.Row(1).OutputFileName) + "/", out);
}

// A folder changed on the main window applies to the files waiting in the
// list: they are converted there, each under a name of its own (a file of
// that name there already, or the other row's, is not taken).
TEST_F(MainWindowFixture, ChangingTheFolderMovesTheFilesNotYetConverted) {
  const std::string out = Dir.File("out") + "/";
  std::filesystem::create_directories(out);
  testsupport::WriteTextFile(out + "a(new).avi", "someone's file");
  Add({Clip("a.avi"), testsupport::MakeClip(Dir, "b.avi", testsupport::SmallClip("avi"))});
  ASSERT_EQ(Model.RowCount(), 2);
  EXPECT_EQ(Model.Row(0).OutputFileName, Dir.File("a(new).avi"));

  Model.ChangeOutputFolder(out);
  EXPECT_EQ(Model.ChosenOutputFolder(), out);
  EXPECT_EQ(Model.Row(0).OutputFileName, out + "a(new1).avi");
  EXPECT_EQ(Model.Row(1).OutputFileName, out + "b(new).avi");
  Model.Start();
  ASSERT_TRUE(RunToEnd());
  for (const char* name : {"a(new1).avi", "b(new).avi"}) {
    const testsupport::TMediaInfo info = testsupport::ProbeMedia(out + name);
    EXPECT_NEAR(info.DurationSeconds, 1.0, 0.1) << name;
  }
  EXPECT_EQ(testsupport::ReadWholeFile(out + "a(new).avi"), "someone's file");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("a(new).avi")));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("b(new).avi")));

  // Converted files stay where they were written.
  Model.ChangeOutputFolder(Dir.File("later") + "/");
  EXPECT_EQ(Model.Row(0).OutputFileName, out + "a(new1).avi");
}

// The folder's name for a file is the input of another row, spelled
// otherwise: the next free name is taken, and that input stays as it was.
TEST_F(MainWindowFixture, ChangingTheFolderNeverNamesAnInputOfTheList) {
  std::filesystem::create_directories(Dir.File("out"));
  const std::string laterInput = Clip("out/a(new).avi");
  Add({Clip("a.avi"), laterInput});
  ASSERT_EQ(Model.RowCount(), 2);
  ASSERT_EQ(Model.Row(0).OutputFileName, Dir.File("a(new).avi"));

  const std::string out = Dir.File("out/../out") + "/";
  Model.ChangeOutputFolder(out);
  EXPECT_EQ(Model.Row(0).OutputFileName, out + "a(new1).avi");
  EXPECT_NE(Model.Row(1).OutputFileName, out + "a(new).avi");
  EXPECT_NEAR(testsupport::ProbeMedia(laterInput).DurationSeconds, 1.0, 0.1);
}

TEST_F(MainWindowFixture, StartNamesAnOutputFolderThatCannotBeWritten) {
  const std::string gone = Dir.File("stick") + "/";
  std::filesystem::create_directories(gone);
  Model.ChooseOutputFolder(gone);
  Add({Clip("clip.avi")});
  ASSERT_EQ(Model.RowCount(), 1);
  std::filesystem::remove_all(gone); // the stick was pulled out

  Model.Start();
  EXPECT_EQ(Model.RunState(), app::TRunState::rsIdle);
  ASSERT_EQ(View.Messages.size(), 1u);
  EXPECT_EQ(View.Messages[0].Text, "The output folder '" + gone +
                                       "' cannot be written to: No such file or directory" +
                                       app::kChooseAnotherFolder);
  EXPECT_EQ(View.Messages[0].Caption, "Kelvaro Video Converter");

  std::filesystem::create_directories(gone); // back again: the run goes ahead
  Model.Start();
  EXPECT_NE(Model.RunState(), app::TRunState::rsIdle);
  EXPECT_TRUE(RunToEnd());
  EXPECT_TRUE(std::filesystem::exists(gone + "clip(new).avi"));
}

} // namespace
