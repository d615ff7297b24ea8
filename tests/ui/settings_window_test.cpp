/*
 * Tests the Settings dialog and the update checks opened from the main window through
 * MainWindowTest. Each OnModal callback drives the modal form while the click that opened it is
 * still blocking. The test then reloads the settings file into a fresh object and compares it with
 * the fixture's in-memory Settings, so both the file and memory are pinned.
 */
#include "tests/ui/main_window_fixture.h"
#include "ui/live_update_notice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

using uitest::MainWindowTest;

// A missing control gives a non-fatal failure naming it and a null return.
template <class T = QWidget> T* In(QDialog& dialog, const char* name) {
  T* control = dialog.findChild<T*>(name);
  EXPECT_NE(control, nullptr) << name;
  return control;
}

TEST_F(MainWindowTest, SettingsWindowRoundTripsToTheSettingsFile) {
  Dialogs.OnModal = [](QDialog& form) {
    EXPECT_EQ(form.windowTitle(), "Settings");
    EXPECT_EQ(form.size(), QSize(446, 403));
    EXPECT_EQ(In<QGroupBox>(form, "grpOption")->title(), "Threat Options");
    EXPECT_TRUE(In(form, "chkVerNum")->isHidden());
    EXPECT_TRUE(In<QCheckBox>(form, "chkThreadMode")->isChecked());
    EXPECT_EQ(In<QLineEdit>(form, "edtThreadCount")->text(), "1");
    EXPECT_TRUE(In<QRadioButton>(form, "grpLogLevel2")->isChecked()); // Info
    In<QCheckBox>(form, "chkThreadMode")->click();
    auto* count = In<QLineEdit>(form, "edtThreadCount");
    count->selectAll();
    // The selection makes the typed text replace the count.
    QTest::keyClicks(count, "abc");
    In<QRadioButton>(form, "grpLogLevel3")->click(); // Debug
    In<QRadioButton>(form, "grpRV34Codec1")->click();
    QTest::keyClick(In<QComboBox>(form, "grpPriority"), Qt::Key_Up); // Lower
    In<QCheckBox>(form, "chkOverwrite")->click();
    In<QCheckBox>(form, "cbCheckUpdate")->click();
    // Apply then OK: OK must not undo or duplicate what Apply saved.
    MainWindowTest::ClickIn(form, "btnApply");
    MainWindowTest::ClickIn(form, "btnOK");
  };
  Click("btnSettings");
  app::TMyRegistryInfo saved;
  // Loading into a fresh object reads only what reached the file, separate from the fixture's
  // Settings checked later.
  app::TSettingsStore(Store.FilePath()).LoadSettings(saved);
  EXPECT_FALSE(saved.ThreadMode);
  EXPECT_EQ(saved.ThreadCount, 1); // "abc" is no number
  EXPECT_EQ(saved.LogLevel, converter::TLogLevel::llDebug);
  EXPECT_EQ(saved.ThreadPriority, platform::TConvertPriority::tpLower);
  EXPECT_EQ(saved.RealVideo_Decoder, app::TRealVideoDecoder::rdRealVideoDll);
  EXPECT_TRUE(saved.OverwriteExistingFile);
  EXPECT_FALSE(saved.CheckUpdate);
  EXPECT_EQ(Settings, saved);

  // Shown again with what was saved; Apply saves at once, Cancel drops
  // what was not applied.
  Dialogs.OnModal = [](QDialog& form) {
    EXPECT_FALSE(In<QCheckBox>(form, "chkThreadMode")->isChecked());
    EXPECT_TRUE(In<QRadioButton>(form, "grpLogLevel3")->isChecked());
    EXPECT_EQ(In<QComboBox>(form, "grpPriority")->currentText(), "Lower");
    In<QCheckBox>(form, "chkThreadMode")->click();
    MainWindowTest::ClickIn(form, "btnApply");
    In<QCheckBox>(form, "chkThreadMode")->click(); // back as it was saved
    In<QCheckBox>(form, "chkOverwrite")->click();
    MainWindowTest::ClickIn(form, "btnCancel");
  };
  Click("btnSettings");
  app::TMyRegistryInfo applied;
  app::TSettingsStore(Store.FilePath()).LoadSettings(applied);
  // The applied ThreadMode is the only difference from the first save.
  saved.ThreadMode = true;
  EXPECT_EQ(applied, saved);
  EXPECT_EQ(Settings, saved);
}

// Both buttons start the manual check and return at once with its notice
// up; nothing listens at the update address, and the answer says so.
TEST_F(MainWindowTest, UpdateChecksShowTheNoticeAndWhyTheServerCouldNotBeAsked) {
  const char* const couldNotAsk =
      "Could not check for a newer version at 127.0.0.1: Connection refused.";
  Click("btnUpdate");
  EXPECT_NE(UpdateView.Notice(), nullptr);
  // The check ends asynchronously after the click returns, so the test waits for its message.
  ASSERT_TRUE(QTest::qWaitFor([this] { return Dialogs.Messages.size() == 1; }, uitest::kHungRunMs));
  // The settings form's own update button must start the same check and show the notice while the
  // form is still open.
  Dialogs.OnModal = [this](QDialog& form) {
    MainWindowTest::ClickIn(form, "CheckForUPDBtn1");
    EXPECT_NE(UpdateView.Notice(), nullptr);
  };
  Click("btnSettings");
  ASSERT_TRUE(QTest::qWaitFor([this] { return Dialogs.Messages.size() == 2; }, uitest::kHungRunMs));
  // Both paths give the same warning.
  for (const uitest::TShownMessage& message : Dialogs.Messages) {
    EXPECT_EQ(message.Text, couldNotAsk);
    EXPECT_EQ(message.Caption, "Kelvaro Video Converter");
    EXPECT_EQ(message.Icon, QMessageBox::Warning);
  }
  // Once both checks have answered, the notice is gone.
  EXPECT_EQ(UpdateView.Notice(), nullptr);
}

} // namespace
