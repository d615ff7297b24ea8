/*
 * Tests for the output-option dialog, built over a TOptionModel and scripted dialogs, which it
 * drives through named child widgets (mouse clicks, key presses, menu actions) while checking both
 * widget state and the model. Expected values come from the profile catalogue (Pages,
 * CategoryButtons, CommonControls), so the tests follow it when it changes. A fresh fixture is
 * built for each test, but within one test each click builds on the state left by the previous
 * ones.
 */
#include "tests/ui/ui_test_support.h"
#include "ui/image_ex.h"
#include "ui/option_pages.h"
#include "ui/option_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Uses data() with an explicit size, so views that are not null-terminated still convert
// completely.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), text.size());
}

class OptionWindow : public ::testing::Test {
public:
  // findChild searches all descendants by object name; a missing control gives a non-fatal failure
  // naming it and a null return.
  template <class T = QWidget> T* Control(std::string_view name) {
    T* control = Window.findChild<T*>(Text(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  // QTest clicks the widget's centre through real mouse events, so the widget's own handlers run
  // rather than a direct slot call.
  void Click(std::string_view name) { QTest::mouseClick(Control(name), Qt::LeftButton); }

  ui::TApplication& Application = uitest::Application(); // before any widget
  profiles::TOptionModel Model;
  uitest::TScriptedDialogs Dialogs;
  // Members initialise in declaration order, so the window is built after the model and dialogs it
  // is given; moving it above them would hand it unconstructed objects.
  ui::TfrmOption Window{Model, Dialogs, nullptr};
};

TEST_F(OptionWindow, EveryPageIsBuiltFromTheCatalogue) {
  EXPECT_EQ(Window.windowTitle(), "Output Option");
  EXPECT_EQ(Control<QLabel>("lblHeading")->text(), "Output Options");
  // For each box of each page, the combo must sit inside that page's widget, list exactly the
  // catalogue's items in order, start at InitialIndex showing Initial, and be enabled exactly when
  // Read is true.
  for (const profiles::TPage& page : profiles::Pages()) {
    QWidget* pageWidget = Window.Pages().PageWidget(page);
    for (const profiles::TBox& box : page.Boxes) {
      auto* combo = Control<QComboBox>(box.Name);
      // Fatal here because the following lines dereference the combo.
      ASSERT_NE(combo, nullptr);
      EXPECT_TRUE(pageWidget->isAncestorOf(combo)) << box.Name;
      QStringList items;
      for (std::string_view item : box.List->Items) {
        items << Text(item);
      }
      QStringList shown;
      for (int i = 0; i < combo->count(); ++i) {
        shown << combo->itemText(i);
      }
      EXPECT_EQ(shown, items) << box.Name;
      EXPECT_EQ(combo->currentIndex(), box.InitialIndex()) << box.Name;
      EXPECT_EQ(combo->currentText(), Text(box.Initial)) << box.Name;
      EXPECT_EQ(combo->isEnabled(), box.Read) << box.Name;
    }
  }
  for (const profiles::TCommonControl& control : profiles::CommonControls()) {
    EXPECT_NE(Window.Pages().CommonControl(control.Name), nullptr) << control.Name;
  }
  EXPECT_EQ(Control<QCheckBox>("chkOverwrite")->text(), "Overwrite Existing File");
  EXPECT_EQ(Control<QLineEdit>("edtAudioVolume")->text(), "255");
  EXPECT_FALSE(Control<QLineEdit>("edtAudioVolume")->isEnabled());
  // Shown as created: the RM button pressed, its page, the common controls
  // on the VCD page.
  EXPECT_EQ(Control<ui::TImageEx>("btnConvertRM")->ImageName(), "category1");
  // Compared by address: the shown page must be the catalogue entry itself.
  EXPECT_EQ(&Window.Pages().ShownPage(), profiles::FindPage("rm10"));
  EXPECT_EQ(&Window.Pages().CommonControlsPage(), profiles::FindPage("vcd"));
}

TEST_F(OptionWindow, CategoryButtonsAndTheirLabelsChooseTheFormatAndPage) {
  // Steps run in order on one window, so each row sees what the earlier ones left: the common
  // controls stay on "vcd" after AVI, move to "dvd" with DVD, and stay there through MPEG, Other
  // and 3GP. A name ending in 1 is a label that presses the button without the 1.
  const struct {
    std::string_view click;
    std::string_view format;
    std::string_view pressed;
    std::string_view page;       // shown afterwards; empty: a note of what it makes
    std::string_view commonPage; // holding the common controls afterwards
  } steps[] = {
      {"btnConvertAVI", "avi", "btnConvertAVI", "avi", "vcd"},
      {"btnConvertDVD1", "dvd", "btnConvertDVD", "dvd", "dvd"},
      {"btnConvertMPEG", "mpeg", "btnConvertMPEG", "", "dvd"},
      {"btnConvertOther1", "", "btnConvertOther", "", "dvd"},
      {"btnConvert3GP", "3gp", "btnConvert3GP", "3gp", "dvd"},
  };
  for (const auto& step : steps) {
    Click(step.click);
    EXPECT_EQ(Model.FormatName(), step.format) << step.click;
    // Only the button named in `pressed` may show the pressed image; every other one must show the
    // plain image.
    for (const profiles::TCategoryButton& button : profiles::CategoryButtons()) {
      EXPECT_EQ(Control<ui::TImageEx>(button.Name)->ImageName(),
                button.Name == step.pressed ? "category1" : "category")
          << step.click << " " << button.Name;
    }
    // The note is shown exactly when the step has no page.
    EXPECT_EQ(Window.Pages().NoteShown(), step.page.empty()) << step.click;
    if (!step.page.empty()) {
      EXPECT_EQ(&Window.Pages().ShownPage(), profiles::FindPage(step.page)) << step.click;
    }
    // chkDuration stands for the common controls; FindPage is dereferenced, so each commonPage
    // must be in the catalogue.
    const QWidget* commonPage = Window.Pages().PageWidget(*profiles::FindPage(step.commonPage));
    EXPECT_TRUE(commonPage->isAncestorOf(Control("chkDuration"))) << step.click;
  }
}

TEST_F(OptionWindow, PageLessFormatsShowWhatTheyMake) {
  const struct {
    std::string_view click;
    QString caption;
    QString ending;
  } cases[] = {{"btnConvertMPEG", "MPEG", "name(new).mpeg."},
               {"btnConvertOther", "OTHEN", "name(new)__auto.mpg."}};
  for (const auto& c : cases) {
    Click(c.click);
    ASSERT_TRUE(Window.Pages().NoteShown()) << c.click;
    // Checked relative to the window, so the result holds even though the window itself is never
    // shown.
    EXPECT_TRUE(Control("tsFormatNote")->isVisibleTo(&Window));
    EXPECT_EQ(Control<QLabel>("lblNoteCaption")->text(), c.caption);
    // Only the end of the note is pinned; the text before it is not checked.
    EXPECT_TRUE(Control<QLabel>("lblNote")->text().endsWith(c.ending))
        << Control<QLabel>("lblNote")->text().toStdString();
  }
}

TEST_F(OptionWindow, MoreFormatsReachesEveryPage) {
  auto* more = Control<QToolButton>("btnMoreFormats");
  for (const profiles::TPage& page : profiles::Pages()) {
    // Each page must have a menu action named "mnuFormat_" plus its format; trigger() runs it
    // without opening the menu.
    auto* item = Window.findChild<QAction*>(QStringLiteral("mnuFormat_") + Text(page.FormatName));
    ASSERT_NE(item, nullptr) << page.FormatName;
    item->trigger();
    EXPECT_EQ(Model.FormatName(), page.FormatName);
    EXPECT_FALSE(Window.Pages().NoteShown()) << page.FormatName;
    EXPECT_EQ(&Window.Pages().ShownPage(), &page);
    // No category button claims a format it does not make.
    for (const profiles::TCategoryButton& button : profiles::CategoryButtons()) {
      const bool pressed = Control<ui::TImageEx>(button.Name)->ImageName() == "category1";
      EXPECT_FALSE(pressed && button.FormatName != page.FormatName) << button.Name;
    }
    // The More button is checked exactly when its choice label holds the page's caption, and the
    // label is empty whenever it is not checked.
    const QString choice = Control<QLabel>("lblMoreFormatsChoice")->text();
    EXPECT_EQ(more->isChecked(), choice == Text(page.Caption)) << page.FormatName;
    EXPECT_EQ(more->isChecked(), !choice.isEmpty()) << page.FormatName;
  }
  // Choosing a category button must clear the More choice and restore the button's text.
  Click("btnConvertAVI");
  EXPECT_FALSE(more->isChecked());
  EXPECT_EQ(Control<QLabel>("lblMoreFormatsChoice")->text(), "");
  EXPECT_EQ(more->text(), "More formats");
}

TEST_F(OptionWindow, ChoicesReachTheModel) {
  Click("btnConvertAVI");
  auto* channels = Control<QComboBox>("aviAudioChannel");
  // Down moves the combo to its next item, and the model must take the new text at once.
  QTest::keyClick(channels, Qt::Key_Down);
  EXPECT_EQ(Model.BoxText("aviAudioChannel"), "Stereo");

  auto* duration = Control<QCheckBox>("chkDuration");
  auto* endTime = Control<QLineEdit>("edtEndTime");
  EXPECT_FALSE(endTime->isEnabled());
  duration->click();
  EXPECT_TRUE(Model.CommonChoices().DurationChecked);
  EXPECT_TRUE(endTime->isEnabled());
  // Selecting first makes the typed "42" replace the field's text instead of being added to it.
  endTime->selectAll();
  QTest::keyClicks(endTime, "42");
  EXPECT_EQ(Model.CommonChoices().EndTimeText, "42");
  Control<QCheckBox>("chkOverwrite")->click();
  EXPECT_TRUE(Model.CommonChoices().Overwrite);

  // Each ChangeBtn click takes the next folder from this list; once it is empty, the next click
  // behaves as a cancel. The stored directory gains a trailing slash.
  Dialogs.FoldersToChoose = {"/media/out"};
  Control<QPushButton>("ChangeBtn")->click();
  EXPECT_EQ(Model.OutputDirectory(), "/media/out/");
  EXPECT_EQ(Control<QLineEdit>("EditDir")->text(), "/media/out/");
  Control<QPushButton>("ChangeBtn")->click(); // cancelled: unchanged
  EXPECT_EQ(Model.OutputDirectory(), "/media/out/");
}

TEST_F(OptionWindow, OnlyOkAccepts) {
  const struct {
    std::function<void(OptionWindow&)> leave;
    bool accepted;
  } cases[] = {
      {[](OptionWindow& t) { t.Click("ImageEx1"); }, true},
      {[](OptionWindow& t) { QTest::keyClick(&t.Window, Qt::Key_Return); }, true},
      {[](OptionWindow& t) { t.Click("ImageEx2"); }, false},
      {[](OptionWindow& t) { t.Click("CloseBtn"); }, false},
      {[](OptionWindow& t) { QTest::keyClick(&t.Window, Qt::Key_Escape); }, false},
  };
  for (const auto& c : cases) {
    // BeginDialog starts each case unaccepted, as the next check confirms, so an earlier case's
    // acceptance cannot carry over.
    Model.BeginDialog();
    Window.PrepareToShow("/clips/trip.vob", "    1.50 MB");
    EXPECT_FALSE(Model.Accepted());
    // Runs while ShowModal is blocking; capturing c by reference works because c outlives that
    // call.
    Dialogs.OnModal = [&](QDialog&) { c.leave(*this); };
    const int result = Dialogs.ShowModal(Window);
    EXPECT_EQ(Model.Accepted(), c.accepted);
    // The dialog's result code must agree with what the model recorded.
    EXPECT_EQ(result == QDialog::Accepted, c.accepted);
  }
  // The label shows the file name and size text exactly as passed, leading spaces included.
  EXPECT_EQ(Control<QLabel>("abFileName")->text(), "/clips/trip.vob");
  EXPECT_EQ(Control<QLabel>("abFileSize")->text(), "    1.50 MB");
}

} // namespace
