/*
 * Tests the settings window model against a real settings file in a temporary folder. The fixture
 * loads the record from that file, then each test builds the model over the record, the store, an
 * update check aimed at a local HTTP server, and a view that counts close requests and collects
 * save errors. The tests cover how the record maps onto the controls, and how saving writes the
 * control values back into both the in-memory record and the file. They also cover how OK and
 * Cancel close the window, how a missing store is reported, and how the update button runs the
 * interactive check.
 */
#include "app/settings_window_model.h"
#include "app/web_addresses.h"
#include "tests/app/local_http_server.h"
#include "tests/app/qt_test_application.h"
#include "tests/app/recording_update_view.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

using app::TMyRegistryInfo;
using app::TSettingsControls;
using app::TSettingsWindowModel;

// Records each close request and each save error so the tests can count and compare them.
class TClosingView : public app::TSettingsView {
public:
  int Closed = 0;
  QStringList SaveErrors;
  void CloseSettingsWindow() override { ++Closed; }
  void ShowSaveError(const QString& reason) override { SaveErrors.append(reason); }
};

// The program's record loaded from a real store in a temporary folder, and
// the window's model over it.
class SettingsWindow : public ::testing::Test {
protected:
  SettingsWindow() { Store.LoadSettings(Settings); }

  // A fresh store object reads the file as the next start of the program
  // would.
  TMyRegistryInfo Reloaded() const {
    TMyRegistryInfo info;
    app::TSettingsStore(Store.FilePath()).LoadSettings(info);
    return info;
  }

  // Changes every control away from the defaults.
  static void EditAll(TSettingsControls& controls) {
    controls.cbCheckUpdate = false;
    controls.chkVerNum = false;
    controls.chkThreadMode = false;
    controls.edtThreadCount = "3";
    controls.grpLogLevel = 4;
    controls.grpPriority = 0;
    controls.grpRV34Codec = 1;
    controls.chkOverwrite = true;
  }

  const bool QtReady = (apptest::EnsureQtApplication(), true); // before the update check
  // Members are built in declaration order, so Dir must come before Store, whose path lies inside
  // it, and Store, Server and UpdateView must come before UpdateCheck, which takes all three.
  const testsupport::TTempDir Dir;
  const app::TSettingsStore Store{QString::fromStdString(Dir.File("config/settings.conf"))};
  TMyRegistryInfo Settings;
  apptest::TLocalHttpServer Server;
  apptest::TRecordingUpdateView UpdateView;
  app::TUpdateCheck UpdateCheck{Store, UpdateView, app::UpdateFileUrl(Server.Url()),
                                QString::fromStdString(Dir.File("program/"))};
  TClosingView View;
};

TEST_F(SettingsWindow, ControlsShowTheRecord) {
  TSettingsWindowModel defaults(Settings, Store, UpdateCheck, View);
  // The default record maps to log level choice 2, priority choice 3 and codec choice 0, and the
  // thread count 1 is shown as the text "1".
  EXPECT_EQ(defaults.Controls(), (TSettingsControls{true, true, true, "1", 2, 3, 0, false}));

  TMyRegistryInfo own = Settings;
  own.CheckUpdate = false;
  own.ThreadCount = -2;
  own.LogLevel = converter::TLogLevel::llQuiet;
  own.ThreadPriority = platform::TConvertPriority::tpLowest;
  own.RealVideo_Decoder = app::TRealVideoDecoder::rdRealVideoDll;
  own.OverwriteExistingFile = true;
  // The thread count is shown as typed text even when negative, so -2 appears as "-2"; llQuiet
  // maps to choice 0, tpLowest to 1 and rdRealVideoDll to 1.
  EXPECT_EQ(TSettingsWindowModel(own, Store, UpdateCheck, View).Controls(),
            (TSettingsControls{false, true, true, "-2", 0, 1, 1, true}));

  // Numbers outside the choices select the nearest one.
  own.LogLevel = static_cast<converter::TLogLevel>(9);
  own.ThreadPriority = static_cast<platform::TConvertPriority>(-1);
  own.RealVideo_Decoder = static_cast<app::TRealVideoDecoder>(2);
  const TSettingsWindowModel outside(own, Store, UpdateCheck, View);
  // Log level 9 clamps to the top choice 4, priority -1 to the bottom choice 0, and decoder 2 to
  // the last choice 1.
  EXPECT_EQ(outside.Controls().grpLogLevel, 4);
  EXPECT_EQ(outside.Controls().grpPriority, 0);
  EXPECT_EQ(outside.Controls().grpRV34Codec, 1);
}

TEST_F(SettingsWindow, ApplyStoresTheControlsInRecordAndFile) {
  TSettingsWindowModel window(Settings, Store, UpdateCheck, View);
  EditAll(window.Controls());
  // SaveSettings applies the controls without closing the window, which is why Closed stays 0.
  window.SaveSettings();

  // The expected record starts from the defaults, so any field that EditAll does not touch must
  // keep its default value; choice 4 becomes llAll and choice 0 becomes tpIdle.
  TMyRegistryInfo expected = app::DefaultSettings();
  expected.CheckUpdate = false;
  expected.VerNumDLL = false;
  expected.ThreadMode = false;
  expected.ThreadCount = 3;
  expected.LogLevel = converter::TLogLevel::llAll;
  expected.ThreadPriority = platform::TConvertPriority::tpIdle;
  expected.RealVideo_Decoder = app::TRealVideoDecoder::rdRealVideoDll;
  expected.OverwriteExistingFile = true;
  EXPECT_EQ(Settings, expected);
  // Comparing what a fresh store reads proves the file itself was written, not just the shared
  // record.
  EXPECT_EQ(Reloaded(), expected);
  EXPECT_EQ(View.Closed, 0);
}

TEST_F(SettingsWindow, ThreadCountThatIsNotAWholeNumberIsSavedAsOne) {
  // Each pair is the typed text and the saved value: letters, empty text, fractions, trailing junk
  // and numbers too large for 32 bits all become 1, while surrounding spaces are accepted and zero
  // and negatives are kept.
  const std::pair<const char*, int32_t> cases[] = {
      {"abc", 1},         {"", 1},    {"2.5", 1}, {"4x", 1},
      {"99999999999", 1}, {" 6 ", 6}, {"0", 0},   {"-1", -1},
  };
  for (const auto& [typed, saved] : cases) {
    SCOPED_TRACE(typed);
    // Setting 5 first shows that a 1 comes from the parse fallback and not from the previous
    // value.
    Settings.ThreadCount = 5;
    TSettingsWindowModel window(Settings, Store, UpdateCheck, View);
    window.Controls().edtThreadCount = typed;
    window.SaveSettings();
    EXPECT_EQ(Settings.ThreadCount, saved);
    EXPECT_EQ(Reloaded().ThreadCount, saved);
  }
}

TEST_F(SettingsWindow, OkSavesAndCloses) {
  TSettingsWindowModel window(Settings, Store, UpdateCheck, View);
  // Choice 3 maps to llDebug.
  window.Controls().grpLogLevel = 3;
  window.btnOKClick();
  EXPECT_EQ(Settings.LogLevel, converter::TLogLevel::llDebug);
  EXPECT_EQ(Reloaded().LogLevel, converter::TLogLevel::llDebug);
  EXPECT_EQ(View.Closed, 1);
}

TEST_F(SettingsWindow, CancelDropsWhatWasNotApplied) {
  const TMyRegistryInfo loaded = Settings;
  {
    // The model lives only in this scope, and its destruction after Cancel must not write anything
    // either.
    TSettingsWindowModel window(Settings, Store, UpdateCheck, View);
    EditAll(window.Controls());
    window.btnCancelClick();
  }
  EXPECT_EQ(View.Closed, 1);
  EXPECT_EQ(Settings, loaded);
  EXPECT_EQ(Reloaded(), loaded);

  TSettingsWindowModel window(Settings, Store, UpdateCheck, View);
  window.Controls().edtThreadCount = "2";
  // Saving first and then editing again checks that Cancel keeps what was already applied (thread
  // count 2) and drops only the later edits (7 and overwrite).
  window.SaveSettings();
  window.Controls().edtThreadCount = "7";
  window.Controls().chkOverwrite = true;
  window.btnCancelClick();
  EXPECT_EQ(View.Closed, 2);
  EXPECT_EQ(Settings.ThreadCount, 2);
  EXPECT_FALSE(Settings.OverwriteExistingFile);
  EXPECT_EQ(Reloaded(), Settings);
}

TEST_F(SettingsWindow, StoreThatIsGoneChangesNothingAndSaysSo) {
  const TMyRegistryInfo loaded = Settings;
  // With the folder gone the save must fail, and the store must not recreate the folder.
  std::filesystem::remove_all(Dir.File("config"));
  TSettingsWindowModel window(Settings, Store, UpdateCheck, View);
  EditAll(window.Controls());
  // OK still closes the window after a failed save, and the reported reason names the file path.
  window.btnOKClick();
  EXPECT_EQ(Settings, loaded);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("config")));
  EXPECT_EQ(View.Closed, 1);
  EXPECT_EQ(View.SaveErrors,
            QStringList{"The settings file '" + Store.FilePath() + "' does not exist"});
}

TEST_F(SettingsWindow, CheckForUpdateRunsTheInteractiveCheckAndStaysOpen) {
  TSettingsWindowModel window(Settings, Store, UpdateCheck, View);
  Server.Serve("/products/multimedia/kelvaro-video-converter/update/Update.ini",
               apptest::HttpResponse(200, "[Version]\n")); // never newer
  std::optional<app::TUpdateOutcome> outcome;
  // The check runs asynchronously and reports through this callback, so the test pumps Qt events
  // until an outcome arrives.
  window.CheckForUPDBtnClick([&outcome](app::TUpdateOutcome given) { outcome = given; });
  ASSERT_TRUE(apptest::RunEventsUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome, app::TUpdateOutcome::uoKeepRunning);
  EXPECT_EQ(UpdateView.Calls,
            (std::vector<std::string>{"notice shown", "notice closed",
                                      "information: There are no updates available at this "
                                      "time.\rYour Kelvaro Video Converter is up-to-date. | "
                                      "Kelvaro Video Converter"}));
  // Exactly one request reaches the server, and the window stays open afterwards.
  EXPECT_EQ(Server.RequestHeads().size(), 1u);
  EXPECT_EQ(View.Closed, 0);
}

} // namespace
