/*
 * Drives the main window through the fixture's real models. Controls are found by object name and
 * clicked or keyed with QTest. Every dialog is answered by the scripted dialogs object, and its
 * recorded messages, questions, opened URLs and notifications are what most tests check. Runs
 * convert generated clips, and each wait is a qWaitFor bounded by kHungRunMs, so posted reports
 * reach the list before the cells are read. A few tests call the model directly to feed progress
 * reports or to reach paths that the greyed buttons block.
 */
#include "engine/ffmpeg_exception.h"
#include "platform/file_identity.h"
#include "tests/support/gst_discoverer.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/job_table_model.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>

#include <fstream>
#include <iterator>
#include <thread>

namespace {

using uitest::MainWindowTest;

// The end-of-run text that several tests compare exactly, including the \r\n pair between its two
// sentences.
const QString kCompletion =
    "Congratulations! The conversion has been complete.\r\nPlease check your specified output "
    "folder for the converted file(s).";

// Reads the fresh window's title, size, list geometry, the nine column captions with their
// alignments, and the start button state.
TEST_F(MainWindowTest, ShowsTheJobListWithItsColumns) {
  ui::TfrmMain& window = Window();
  EXPECT_EQ(window.windowTitle(), "Larkspur");
  EXPECT_EQ(window.size(), QSize(800, 548));
  auto* list = Control<QTreeView>("lvFiles");
  EXPECT_EQ(list->geometry(), QRect(7, 107, 784, 407));
  // Expected header per column, in model order; the leading spaces of the first caption are part
  // of the expected text.
  const struct {
    const char* caption;
    Qt::Alignment alignment;
  } columns[] = {{"        Input", Qt::AlignLeft},  {"Total Time", Qt::AlignRight},
                 {"File Size", Qt::AlignRight},     {"Output", Qt::AlignLeft},
                 {"Progress", Qt::AlignRight},      {"FPS", Qt::AlignHCenter},
                 {"Duration Time", Qt::AlignRight}, {"File Size", Qt::AlignRight},
                 {"Status", Qt::AlignLeft}};
  // An ASSERT rather than an EXPECT, so the loop below never indexes past the nine table entries.
  ASSERT_EQ(list->model()->columnCount(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(list->model()->headerData(i, Qt::Horizontal).toString(), columns[i].caption);
    const auto alignment =
        list->model()->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
    // Tested with & because the alignment role may carry vertical flags as well; only the
    // horizontal flag is required.
    EXPECT_TRUE(alignment & columns[i].alignment) << i;
  }
  EXPECT_TRUE(list->header()->isAncestorOf(Control("CheckBoxSelectAll")));
  // Start and Pause share one place; Start shows at first.
  EXPECT_EQ(Control("btnStart")->pos(), Control("btnPause")->pos());
  EXPECT_TRUE(Shown("btnStart"));
  EXPECT_FALSE(Shown("btnPause"));
  EXPECT_EQ(Control<QLabel>("abVersion")->text(), "Ver 2010.1.2");
  // The version label holds its text but stays hidden.
  EXPECT_FALSE(Shown("abVersion"));
}

// Resizes to a wide size and back, and checks each time that the list follows the window and that
// every column fits its header without overflowing the viewport.
TEST_F(MainWindowTest, TheWindowResizesAndItsColumnsFitTheirHeaders) {
  ui::TfrmMain& window = Window();
  window.show();
  EXPECT_LT(window.minimumWidth(), 800);
  EXPECT_GT(window.maximumWidth(), 800);
  auto* list = Control<QTreeView>("lvFiles");
  QHeaderView* header = list->header();
  // Minimum widths required only above 800 pixels; a 0 puts no figure on the text columns (input,
  // output, status).
  const int usual[] = {0, 70, 70, 0, 80, 50, 80, 70, 0}; // the figures' widths with room
  // The longest status text a row can show; column 8 must be wider than it at every size.
  const int stopped = list->fontMetrics().horizontalAdvance("Stopped (partial file kept)");
  // What a header needs: its caption, and the sort arrow where it shows.
  auto hint = [header](int i) {
    if (i == header->sortIndicatorSection())
      return header->sectionSizeHint(i);
    header->setSortIndicatorShown(false);
    const int caption = header->sectionSizeHint(i);
    header->setSortIndicatorShown(true);
    return caption;
  };
  // The first and last sizes are equal in value, so the pass is told apart below by address and
  // not by value.
  const QSize sizes[] = {QSize(800, 548), QSize(1280, 800), QSize(800, 548)};
  for (const QSize& size : sizes) {
    window.resize(size);
    // At the end a figure's column sorted: its arrow beside its caption.
    Control<QAction>(&size == &sizes[2] ? "actSortBy6" : "actSortListOrder")->trigger();
    // The list keeps its 7-pixel left and 107-pixel top offsets and grows with the window; at 800
    // by 548 this gives the 784 by 407 of the first test.
    EXPECT_EQ(list->geometry(), QRect(7, 107, size.width() - 16, size.height() - 141));
    int total = 0;
    for (int i = 0; i < 9; ++i) {
      EXPECT_GE(header->sectionSize(i), hint(i)) << i << " at " << size.width();
      if (size.width() > 800) {
        EXPECT_GE(header->sectionSize(i), usual[i]) << i;
      }
      total += header->sectionSize(i);
    }
    EXPECT_GT(header->sectionSize(8), stopped) << "the status of a stopped file is whole";
    // The sum of all sections must not exceed the viewport, so no horizontal scrolling appears.
    EXPECT_LE(total, list->viewport()->width()) << size.width();
    // The close button stays anchored 13 pixels from the right edge at every size.
    EXPECT_EQ(Control("CloseBtn")->geometry().right(), size.width() - 13);
  }
  // The input column's width after the final 800-wide pass, compared against its width after
  // widening by 480 pixels.
  const int narrowName = header->sectionSize(0);
  window.resize(1280, 800);
  EXPECT_GT(header->sectionSize(0), narrowName + 150);
}

// Checks which buttons are enabled in three successive states: an empty list, a list with one
// added file, and a running conversion.
TEST_F(MainWindowTest, ButtonsAreGreyedWhileTheyCanDoNothing) {
  const struct {
    const char* step;
    bool add, remove, start, stop;
  } expected[] = {{"empty", true, false, false, false},
                  {"added", true, true, true, false},
                  {"running", false, false, false, true}};
  // The states build on each other: only the named step acts, "empty" does nothing, and each later
  // step starts from the one before.
  for (const auto& state : expected) {
    if (std::string_view(state.step) == "added") {
      AddFiles({QString::fromStdString(Clip("clip.mp4"))});
    } else if (std::string_view(state.step) == "running") {
      Click("btnStart");
    }
    EXPECT_EQ(Control("btnAdd")->isEnabled(), state.add) << state.step;
    EXPECT_EQ(Control("btnRemove")->isEnabled(), state.remove) << state.step;
    EXPECT_EQ(Control("btnStart")->isEnabled(), state.start) << state.step;
    EXPECT_EQ(Control("btnStop")->isEnabled(), state.stop) << state.step;
    // The Remove action must follow the Remove button in every state.
    EXPECT_EQ(Window().findChild<QAction*>("actRemove")->isEnabled(), state.remove) << state.step;
  }
  // Ends the run started at the "running" step before the test finishes.
  Click("btnStop");
}

// Checks F1, Ctrl+O, Delete and Ctrl+Q on a shown, active window.
TEST_F(MainWindowTest, TheUsualShortcutsWork) {
  ui::TfrmMain& window = Window();
  window.show();
  window.activateWindow();
  // Window-level shortcuts only reach an active window, so the test waits for activation before
  // sending keys.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Set after the window exists, so F1 must read the URL when it is pressed.
  Settings.HelpURL = "https://help.example/";
  QTest::keyClick(&window, Qt::Key_F1);
  EXPECT_EQ(Dialogs.OpenedUrls, QStringList{"https://help.example/"});

  // One batch holding two files, answered by a single open dialog.
  Dialogs.FilesToOpen = {
      {QString::fromStdString(Clip("a.mp4")), QString::fromStdString(Clip("b.mp4"))}};
  // Only OK is clicked, so the option window's preset category applies.
  Dialogs.OnModal = [](QDialog& options) { ClickIn(options, "ImageEx1"); };
  QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
  FinishAdding();
  ASSERT_EQ(RowCount(), 2);

  auto* list = Control<QTreeView>("lvFiles");
  Control<QCheckBox>("CheckBoxSelectAll")->click(); // Delete then takes the selected row
  list->setFocus();
  list->setCurrentIndex(list->model()->index(0, 0));
  // With select-all now off, Delete removes only the current row 0 (a.mp4) and leaves b.mp4.
  QTest::keyClick(list, Qt::Key_Delete);
  ASSERT_EQ(RowCount(), 1);
  EXPECT_EQ(Cell(0, 0), "b.mp4");

  // Ctrl+Q must close the window by the same path as a normal close, which the log path below
  // shows.
  QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(Window().Model().LogFilePath().empty()); // closed through its closing steps
}

// Every visible control that can take keyboard focus must carry an accessible name; the failure
// message names its class and object name.
TEST_F(MainWindowTest, EveryControlAKeyboardReachesHasAName) {
  ui::TfrmMain& window = Window();
  window.show();
  for (QWidget* control : window.findChildren<QWidget*>()) {
    // Controls hidden within the window, such as the pause button, and controls without focus are
    // skipped.
    if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(&window)) {
      continue;
    }
    EXPECT_FALSE(control->accessibleName().isEmpty())
        << control->metaObject()->className() << " " << control->objectName().toStdString();
  }
  // The main menu is checked whatever its focus policy.
  EXPECT_FALSE(Control("MainMenu")->accessibleName().isEmpty());
}

// Each picture button shows its plain image, switches to its pointer-over image on an Enter event,
// and returns on Leave. The events are sent directly, so no real pointer is needed.
TEST_F(MainWindowTest, ToolbarPicturesChangeUnderThePointer) {
  const struct {
    const char* control;
    const char* over;
    const char* away;
  } buttons[] = {{"btnAdd", "add1", "add"},
                 {"btnRemove", "remove1", "remove"},
                 {"btnSettings", "settings1", "settings"},
                 {"btnUpdate", "update1", "update"},
                 {"MinBtn", "min1", "min"},
                 {"CloseBtn", "close1", "close"},
                 {"btnStart", "start1", "start"},
                 {"btnPause", "pause1", "pause"},
                 {"btnStop", "stop1", "stop"}};
  for (const auto& b : buttons) {
    auto* button = Control<ui::TImageEx>(b.control);
    EXPECT_EQ(button->ImageName(), b.away) << b.control;
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(button->ImageName(), b.over) << b.control;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->ImageName(), b.away) << b.control;
  }
  // The help label shows the pointer by underlining its text instead of swapping pictures.
  auto* help = Control<QLabel>("BtnHelp");
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(help, &enter);
  EXPECT_TRUE(help->font().underline());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(help, &leave);
  EXPECT_FALSE(help->font().underline());
}

// On worker threads, and on the GUI thread itself from the scheduler's
// timers (the window then repaints from inside each report).
class MainWindowRun : public MainWindowTest, public ::testing::WithParamInterface<bool> {};

// ThreadMode comes from the test parameter; the same add, convert and end message must hold in
// both modes.
TEST_P(MainWindowRun, AddsFilesConvertsThemAndAnnouncesTheEndOnce) {
  Settings.ThreadMode = GetParam();
  const QStringList files = {QString::fromStdString(Clip("first.mp4")),
                             QString::fromStdString(Clip("second.mp4"))};
  // The default category button gives .avi outputs.
  AddFiles(files);
  // One option window serves the whole batch of two files.
  EXPECT_EQ(Dialogs.ModalCount, 1);
  EXPECT_TRUE(Dialogs.LastFilter.startsWith("Video/Audio/Picture Files|*.AVI;"));
  ASSERT_EQ(RowCount(), 2);
  EXPECT_EQ(Cell(0, 0), "first.mp4");
  EXPECT_EQ(Cell(1, 0), "second.mp4");
  // The generated small clip lasts about one second, which the list shows as "1sec.".
  EXPECT_EQ(Cell(0, 1), "1sec.");
  EXPECT_TRUE(Cell(0, 2).endsWith(" MB"));
  // Output name = input stem + "(new)" + the category's extension; it is written in the input's
  // folder, as the exists checks at the end confirm.
  EXPECT_EQ(Cell(0, 3), "first(new).avi");
  EXPECT_EQ(Cell(1, 3), "second(new).avi");
  // The progress cell stays blank until a run starts.
  EXPECT_EQ(Cell(0, 4), "");
  EXPECT_TRUE(Control<QCheckBox>("CheckBoxSelectAll")->isChecked());

  Click("btnStart");
  EXPECT_FALSE(Shown("btnStart"));
  EXPECT_TRUE(Shown("btnPause"));
  EXPECT_FALSE(Control("btnAdd")->isEnabled());
  // Answer 0 picks the first button, "Open Output Folder", which is why the output folder URL
  // appears in OpenedUrls below.
  Dialogs.AskAnswer = 0; // the end message's way to the outputs
  // The end message is the first question, so its arrival marks the end of the run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Dialogs.Questions.empty(); }, uitest::kHungRunMs));
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(Cell(row, 4), "100%") << row;
    EXPECT_TRUE(Cell(row, 6).endsWith("sec.")) << row;
    EXPECT_TRUE(Cell(row, 7).endsWith(" MB")) << row;
  }
  // No message was shown, so neither file reported an error.
  EXPECT_TRUE(Dialogs.Messages.empty());
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text, kCompletion);
  EXPECT_EQ(Dialogs.Questions[0].Caption, "Kelvaro Video Converter");
  EXPECT_EQ(Dialogs.Questions[0].Icon, QMessageBox::NoIcon);
  EXPECT_EQ(Dialogs.QuestionButtons[0], (QStringList{"Open Output Folder", "OK"}));
  // The folder URL ends with a slash, and the path is taken from the input clips' folder.
  EXPECT_EQ(Dialogs.OpenedUrls, QStringList{QString::fromStdString(Dir.Path().string() + "/")});
  // The window was in the background: the desktop is told as well.
  EXPECT_EQ(Dialogs.Notifications, QStringList{"Kelvaro Video Converter|" + kCompletion});
  EXPECT_TRUE(Shown("btnStart"));
  EXPECT_FALSE(Shown("btnPause"));
  EXPECT_TRUE(Control("btnAdd")->isEnabled());
  EXPECT_TRUE(std::filesystem::exists(Dir.File("first(new).avi")));
  EXPECT_TRUE(std::filesystem::exists(Dir.File("second(new).avi")));
}

// Names the two instances after the mode each one runs in.
INSTANTIATE_TEST_SUITE_P(ThreadMode, MainWindowRun, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Workers" : "GuiThread"; });

// Chooses mp3 from the option window's extra format actions and checks the converted file with
// GStreamer.
TEST_F(MainWindowTest, AFormatFromTheMoreFormatsMenuConverts) {
  Dialogs.FilesToOpen = {{QString::fromStdString(Clip("talk.mp4"))}};
  Dialogs.OnModal = [](QDialog& options) {
    auto* mp3 = options.findChild<QAction*>("mnuFormat_mp3");
    ASSERT_NE(mp3, nullptr);
    mp3->trigger();
    ClickIn(options, "ImageEx1");
  };
  Click("btnAdd");
  FinishAdding();
  ASSERT_EQ(RowCount(), 1);
  EXPECT_EQ(Cell(0, 3), "talk(new).mp3");
  Click("btnStart");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Dialogs.Questions.empty(); }, uitest::kHungRunMs));
  EXPECT_EQ(Dialogs.Questions[0].Text, kCompletion);
  // Reads the output with GStreamer, apart from the converter, so a bad file cannot pass on its
  // name alone.
  const testsupport::TDiscoveredMedia media =
      testsupport::DiscoverWithGStreamer(Dir.File("talk(new).mp3"));
  ASSERT_TRUE(media.Read) << media.Report;
  // One stream of one kind, none of the other, and a length within 0.2 seconds of one second.
  EXPECT_EQ(media.CountOf(false), 1) << media.Report;
  EXPECT_EQ(media.CountOf(true), 0) << media.Report;
  EXPECT_NEAR(media.DurationSeconds, 1.0, 0.2) << media.Report;
}

// Output folder and mp3 bitrate chosen in the option window must carry over to a later batch and,
// through the settings file, to a new session.
TEST_F(MainWindowTest, FormatChoicesAndFolderAreKeptAcrossBatchesAndSessions) {
  const QString out = QString::fromStdString(Dir.File("converted"));
  std::filesystem::create_directories(out.toStdString());
  std::filesystem::create_directories(Dir.File("other"));
  // Before any folder is chosen, the label says outputs go beside the inputs.
  EXPECT_EQ(Control<QLabel>("lblOutputFolder")->text(),
            "Output folder: the folder of the files added");
  // Handed to the folder chooser that ChangeBtn opens inside the option window.
  Dialogs.FoldersToChoose = {out};
  Dialogs.FilesToOpen = {{QString::fromStdString(Clip("first.mp4"))}};
  Dialogs.OnModal = [](QDialog& options) {
    options.findChild<QAction*>("mnuFormat_mp3")->trigger();
    // Setting the index by code does not emit activated, so the signal is emitted by hand to make
    // the window react as to a user choice.
    options.findChild<QComboBox*>("mp3AudioBitRate")->setCurrentIndex(8);
    emit options.findChild<QComboBox*>("mp3AudioBitRate")->activated(8);
    ClickIn(options, "ChangeBtn");
    ClickIn(options, "ImageEx1");
  };
  Click("btnAdd");
  FinishAdding();
  ASSERT_EQ(RowCount(), 1);
  // The tooltip shows the chosen folder with a trailing slash.
  EXPECT_EQ(Control<QLabel>("lblOutputFolder")->toolTip(), "Output folder: " + out + "/");

  // A second batch from another folder: still the chosen folder and format.
  QString shownFolder;
  // A clip in another folder; without the kept choice, its output would go beside it.
  Dialogs.FilesToOpen = {{QString::fromStdString(
      testsupport::MakeClip(Dir, "other/second.mp4", testsupport::SmallClip("mp4")))}};
  Dialogs.OnModal = [&](QDialog& options) {
    shownFolder = options.findChild<QLineEdit*>("EditDir")->text();
    ClickIn(options, "ImageEx1");
  };
  Click("btnAdd");
  FinishAdding();
  // The option window opens already showing the folder chosen for the first batch.
  EXPECT_EQ(shownFolder, out + "/");
  ASSERT_EQ(RowCount(), 2);
  EXPECT_EQ(Cell(1, 3), "second(new).mp3");

  // The next session starts where this one ended.
  Restart();
  EXPECT_EQ(Control<QLabel>("lblOutputFolder")->toolTip(), "Output folder: " + out + "/");
  QString bitRate;
  Dialogs.FilesToOpen = {{QString::fromStdString(Clip("third.mp4"))}};
  Dialogs.OnModal = [&](QDialog& options) {
    shownFolder = options.findChild<QLineEdit*>("EditDir")->text();
    bitRate = options.findChild<QComboBox*>("mp3AudioBitRate")->currentText();
    ClickIn(options, "ImageEx1");
  };
  Click("btnAdd");
  FinishAdding();
  EXPECT_EQ(shownFolder, out + "/");
  // The bitrate chosen at index 8 in the first session is shown as "160" in the new one.
  EXPECT_EQ(bitRate, "160");
  ASSERT_EQ(RowCount(), 1);
  EXPECT_EQ(Cell(0, 3), "third(new).mp3");
  // FolderOf gives the folder without its trailing slash, so it matches the plain path.
  EXPECT_EQ(platform::FolderOf(Window().Model().Row(0).OutputFileName), out.toStdString());
  Window().findChild<QAction*>("actOpenFolder")->trigger();
  EXPECT_EQ(Dialogs.OpenedUrls, QStringList{out + "/"});

  // Changed on the main window, the folder takes the file waiting in the list.
  const QString other = QString::fromStdString(Dir.File("other"));
  Dialogs.FoldersToChoose = {other};
  // Changing the folder on the main window also retargets the file still waiting in the list; the
  // output cell's tooltip holds the full new path.
  Click("btnChangeFolder");
  QAbstractItemModel* rows = Control<QTreeView>("lvFiles")->model();
  EXPECT_EQ(rows->data(rows->index(0, 3), Qt::ToolTipRole).toString(),
            other + "/third(new).mp3");
  EXPECT_EQ(Control<QLabel>("lblOutputFolder")->toolTip(), "Output folder: " + other + "/");
}

// Walks one file through Start, Pause, Start, Stop and a second Stop, checking after each click
// which button shows, the model's start tag and the status line's start.
TEST_F(MainWindowTest, PauseStartAndStopToggleTheButtons) {
  AddFiles({QString::fromStdString(Clip("clip.mp4"))});
  ASSERT_EQ(RowCount(), 1);
  // Each click is read before the event loop runs again, so the run's own
  // end cannot come in between.
  const struct {
    const char* click;
    bool startShown;
    int tag;
    const char* status; // the status line starts so
  } steps[] = {{"btnStart", false, 3, "Converting: "},
               {"btnPause", true, 3, "Paused at "},
               {"btnStart", false, 0, "Converting: "},
               {"btnStop", true, 0, ""},
               {"btnStop", true, 0, ""}};
  for (const auto& step : steps) {
    Click(step.click);
    EXPECT_EQ(Shown("btnStart"), step.startShown) << step.click;
    EXPECT_EQ(Shown("btnPause"), !step.startShown) << step.click;
    EXPECT_EQ(Window().Model().StartButtonTag(), step.tag) << step.click;
    const QString status = Control<QLabel>("lblBatchStatus")->text();
    // An empty expected prefix always matches startsWith, so the isEmpty test is what makes ""
    // demand an empty status line.
    EXPECT_TRUE(status.startsWith(step.status) && (status.isEmpty() == !*step.status))
        << step.click << " " << status.toStdString();
  }
}

// A file dropped on the list must go through the same option window as a chosen file.
TEST_F(MainWindowTest, DroppedFilesAreAddedAsIfChosen) {
  const QString file = QString::fromStdString(Clip("dropped.mp4"));
  Dialogs.OnModal = [](QDialog& options) {
    ClickIn(options, "btnConvertMP4");
    ClickIn(options, "ImageEx1");
  };
  QWidget* viewport = Control<QTreeView>("lvFiles")->viewport();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file)});
  // The drag-enter event must be accepted; without that, a real drag would never deliver the drop.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  // Waits on the row count, because a drop does not go through the Add button.
  ASSERT_TRUE(QTest::qWaitFor([&] { return RowCount() == 1; }, uitest::kHungRunMs));
  // The MP4 category clicked in the option window sets the output extension.
  EXPECT_EQ(Cell(0, 3), "dropped(new).mp4");
  EXPECT_EQ(Dialogs.ModalCount, 1);
  // The next Add asks the open dialog again.
  Dialogs.OnModal = {};
  Click("btnAdd");
  FinishAdding();
  EXPECT_EQ(Dialogs.ModalCount, 1);
}

// Checks that the select-all box, Ctrl+A and Delete work together on the list.
TEST_F(MainWindowTest, TheListTakesCtrlAAsSelectAllAndDeleteAsRemove) {
  AddFiles({QString::fromStdString(Clip("a.mp4")), QString::fromStdString(Clip("b.mp4"))});
  ASSERT_EQ(RowCount(), 2);
  auto* list = Control<QTreeView>("lvFiles");
  auto* selectAll = Control<QCheckBox>("CheckBoxSelectAll");
  // Clicking the box turns it off and clears every row's check mark.
  selectAll->click(); // unchecks every row
  EXPECT_FALSE(selectAll->isChecked());
  EXPECT_EQ(list->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

  list->setCurrentIndex(list->model()->index(1, 0));
  // With select-all off, Delete removes only the current row, b.mp4.
  QTest::keyClick(list, Qt::Key_Delete); // the selected row only
  ASSERT_EQ(RowCount(), 1);
  EXPECT_EQ(Cell(0, 0), "a.mp4");

  // Ctrl+A turns select-all on and checks every row.
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(selectAll->isChecked());
  EXPECT_EQ(list->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  QTest::keyClick(list, Qt::Key_Delete); // with select-all: every row
  EXPECT_EQ(RowCount(), 0);
}

// View > Sort By sorts the list as shown by a column, Descending reverses
// it, List Order gives back the list's order; the job list, in whose order
// the files convert, stays as it is. What works on a row works on the file
// it shows wherever it stands. The headers only show the sorted column: a
// click on one sorts nothing.
TEST_F(MainWindowTest, TheViewMenuSortsTheViewAndRowsKeepTheirFiles) {
  // Names mixed in case: ascending input order below gives a, b, C, so the sort ignores case;
  // plain code point order would put C first.
  AddFiles({QString::fromStdString(Clip("b.mp4")), QString::fromStdString(Clip("C.mp4")),
            QString::fromStdString(Clip("a.mp4"))});
  ASSERT_EQ(RowCount(), 3);
  Window().show();
  auto* list = Control<QTreeView>("lvFiles");
  QHeaderView* header = list->header();
  // Clicks the middle of a column's header section.
  auto clickHeader = [header](int column) {
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
               header->height() / 2));
  };
  auto choose = [this](const char* name) { Control<QAction>(name)->trigger(); };
  auto checked = [this](const char* name) { return Control<QAction>(name)->isChecked(); };
  // shown reads names in view order, and listed reads the model's job order, so the two orders can
  // be compared.
  auto shown = [this] {
    QStringList names;
    for (int row = 0; row < RowCount(); ++row)
      names << Cell(row, ui::kInputColumn);
    return names;
  };
  auto listed = [this](int row) {
    return platform::LeafOf(Window().Model().Row(row).InputFileName);
  };

  // The menu names each column by its caption, the two sizes by their files.
  QStringList items;
  for (const QAction* item : Window().findChild<QMenu*>("mnuSortBy")->actions())
    items << item->text();
  // The empty item is the menu separator before Descending.
  EXPECT_EQ(items, (QStringList{"&List Order", "Input", "Total Time", "File Size (input)", "Output",
                                "Progress", "FPS", "Duration Time", "File Size (output)", "Status",
                                "", "&Descending"}));
  EXPECT_TRUE(checked("actSortListOrder"));
  // Descending has no meaning under list order and stays disabled there.
  EXPECT_FALSE(Control<QAction>("actSortDescending")->isEnabled());

  clickHeader(ui::kInputColumn);
  // The sort indicator stays at -1, so no section shows an arrow.
  EXPECT_EQ(shown(), (QStringList{"b.mp4", "C.mp4", "a.mp4"})) << "a header click sorts nothing";
  EXPECT_EQ(header->sortIndicatorSection(), -1);

  choose("actSortBy0");
  EXPECT_EQ(shown(), (QStringList{"a.mp4", "b.mp4", "C.mp4"}));
  EXPECT_EQ(header->sortIndicatorSection(), ui::kInputColumn);
  EXPECT_TRUE(checked("actSortBy0"));
  EXPECT_FALSE(checked("actSortListOrder"));
  choose("actSortDescending");
  EXPECT_EQ(shown(), (QStringList{"C.mp4", "b.mp4", "a.mp4"}));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  // The model's first job is still b.mp4: only the view was reordered.
  EXPECT_EQ(listed(0), "b.mp4");
  // A header click on the sorted column must not flip the descending order either.
  clickHeader(ui::kInputColumn);
  EXPECT_EQ(shown(), (QStringList{"C.mp4", "b.mp4", "a.mp4"}));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

  // The select-all box over the header still takes its clicks: every row
  // unchecked, then checked again.
  auto* selectAll = Control<QCheckBox>("CheckBoxSelectAll");
  ASSERT_TRUE(selectAll->isChecked());
  // Inside the loop, checked is the expected state and hides the lambda of the same name; the
  // first click clears every row, the second checks them all again.
  for (const bool checked : {false, true}) {
    QTest::mouseClick(selectAll, Qt::LeftButton);
    EXPECT_EQ(selectAll->isChecked(), checked);
    for (int row = 0; row < 3; ++row)
      EXPECT_EQ(Window().Model().Row(row).Checked, checked) << row;
  }

  // The second file's report reaches the row that shows it.
  Window().Model().REDARProgress(1, 10, 25, 500, 2.0f, 300.0f, 50000, 1000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(0, 4) == "50%"; }, uitest::kHungRunMs));
  EXPECT_EQ(Cell(1, 4), "");

  // Remove takes the file of the row clicked; a mark set on a row marks its file.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(1, ui::kOutputColumn)).center());
  Click("btnRemove");
  EXPECT_EQ(shown(), (QStringList{"C.mp4", "a.mp4"}));
  // After removing b.mp4, the model holds C then a.
  ASSERT_EQ(Window().Model().RowCount(), 2);
  EXPECT_EQ(listed(0), "C.mp4");
  // Unchecking view row 1 (a.mp4) must clear model row 1, which is a.mp4, and leave C.mp4 checked.
  list->model()->setData(list->model()->index(1, ui::kInputColumn), Qt::Unchecked,
                         Qt::CheckStateRole);
  EXPECT_FALSE(Window().Model().Row(1).Checked);
  EXPECT_TRUE(Window().Model().Row(0).Checked);

  // A file added to the sorted list lands in its place; another column
  // keeps the direction; List Order gives back the list's order and has
  // none.
  AddFiles({QString::fromStdString(Clip("B2.mp4"))});
  EXPECT_EQ(shown(), (QStringList{"C.mp4", "B2.mp4", "a.mp4"}));
  // Switching to the output column keeps the descending direction.
  choose("actSortBy3");
  EXPECT_EQ(header->sortIndicatorSection(), ui::kOutputColumn);
  EXPECT_TRUE(checked("actSortDescending"));
  choose("actSortListOrder");
  EXPECT_EQ(header->sortIndicatorSection(), -1);
  // List order shows the job order, with B2.mp4 appended last.
  EXPECT_EQ(shown(), (QStringList{"C.mp4", "a.mp4", "B2.mp4"}));
  EXPECT_FALSE(checked("actSortDescending"));
  EXPECT_FALSE(Control<QAction>("actSortDescending")->isEnabled());
}

// Closing mid-run must leave the model idle and write the log in the program folder.
TEST_F(MainWindowTest, ClosingDuringARunStopsItAndWritesTheLog) {
  AddFiles({QString::fromStdString(Clip("clip.mp4"))});
  Click("btnStart");
  Click("CloseBtn");
  EXPECT_EQ(Window().Model().RunState(), app::TRunState::rsIdle);
  EXPECT_EQ(Window().Model().LogFilePath(), Dir.File("program/ConvertLog.log"));
  std::ifstream log(Dir.File("program/ConvertLog.log"));
  const std::string lines((std::istreambuf_iterator<char>(log)), {});
  // The log is read raw, so the \r\n line ends around the marker must be present as written.
  EXPECT_NE(lines.find("\r\n***File loaded.\r\n"), std::string::npos) << lines;
}

// With every row checked, Remove takes only the one selected row and asks nothing; with nothing
// selected, it removes the whole list after a question.
TEST_F(MainWindowTest, RemoveTakesTheOneSelectedRowEvenWithEveryRowChecked) {
  AddFiles({QString::fromStdString(Clip("a.mp4")), QString::fromStdString(Clip("b.mp4")),
            QString::fromStdString(Clip("c.mp4"))});
  ASSERT_EQ(RowCount(), 3);
  ASSERT_TRUE(Control<QCheckBox>("CheckBoxSelectAll")->isChecked());
  auto* list = Control<QTreeView>("lvFiles");
  // Selects the whole of row 1 (b.mp4) by code, replacing any earlier selection.
  list->selectionModel()->select(list->model()->index(1, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  Click("btnRemove");
  ASSERT_EQ(RowCount(), 2);
  EXPECT_EQ(Cell(0, 0), "a.mp4");
  EXPECT_EQ(Cell(1, 0), "c.mp4");
  // Removing a single selected row asks no question.
  EXPECT_TRUE(Dialogs.Questions.empty());

  // Nothing selected and every row checked: the whole list, after a question.
  Dialogs.AskAnswer = 1;
  // Answer 1 is Cancel, so both rows stay.
  Click("btnRemove");
  EXPECT_EQ(RowCount(), 2);
  Dialogs.AskAnswer = 0;
  Click("btnRemove");
  EXPECT_EQ(RowCount(), 0);
  // Both attempts asked, each with the same two buttons.
  ASSERT_EQ(Dialogs.QuestionButtons.size(), 2u);
  EXPECT_EQ(Dialogs.QuestionButtons[0], (QStringList{"Remove all", "Cancel"}));
}

// Closing mid-run asks first: Cancel keeps the window and the run, and the first button stops the
// run and closes.
TEST_F(MainWindowTest, ClosingDuringARunAsksFirst) {
  Settings.ThreadMode = false; // the run waits for the event loop
  AddFiles({QString::fromStdString(Clip("clip.mp4"))});
  ui::TfrmMain& window = Window();
  window.show();
  Click("btnStart");
  Dialogs.AskAnswer = 1; // Cancel
  Click("CloseBtn");
  // After Cancel, the window is still shown and the run has not returned to idle.
  EXPECT_TRUE(window.isVisible());
  EXPECT_NE(window.Model().RunState(), app::TRunState::rsIdle);
  ASSERT_EQ(Dialogs.QuestionButtons.size(), 1u);
  EXPECT_EQ(Dialogs.QuestionButtons[0], (QStringList{"Stop all and close", "Cancel"}));
  Dialogs.AskAnswer = 0;
  Click("CloseBtn");
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.Model().RunState(), app::TRunState::rsIdle);
}

// Checks the status column after a run where one file converts and one fails, and the message
// about a file refused while adding.
TEST_F(MainWindowTest, RowsSayHowTheirFilesEnded) {
  const QString good = QString::fromStdString(Clip("good.mp4"));
  const QString blocked = QString::fromStdString(Clip("blocked.mp4"));
  const QString notMedia = QString::fromStdString(Dir.File("notes.mp4"));
  // Text under a video extension is refused at adding, not at conversion.
  testsupport::WriteTextFile(notMedia.toStdString(), "shopping list, not a film\n");
  AddFiles({good, notMedia, blocked});
  // The file that could not be added is named with its reason at once.
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Icon, QMessageBox::Warning);
  EXPECT_TRUE(Dialogs.Messages[0].Text.startsWith("This file could not be added:\r\nnotes.mp4: "))
      << Dialogs.Messages[0].Text.toStdString();
  // Only the good and blocked clips got rows; notes.mp4 was left out.
  ASSERT_EQ(RowCount(), 2);
  EXPECT_EQ(Control<QTreeView>("lvFiles")->model()->headerData(8, Qt::Horizontal).toString(),
            "Status");
  EXPECT_EQ(Cell(0, 8), "Queued");
  EXPECT_EQ(Cell(1, 8), "Queued");
  // A folder where the second output must go: that file cannot be put in place.
  std::filesystem::create_directories(Dir.File("blocked(new).avi"));

  // Here the second button is OK, so no folder is opened (OpenedUrls stays empty).
  Dialogs.AskAnswer = 1; // OK
  Click("btnStart");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Dialogs.Questions.empty(); }, uitest::kHungRunMs));
  EXPECT_EQ(Cell(0, 8), "Converted");
  EXPECT_TRUE(Cell(1, 8).startsWith("Failed: ")) << Cell(1, 8).toStdString();
  // The failure cell must carry a reason of more than 8 characters after "Failed: ".
  EXPECT_GT(Cell(1, 8).size(), QString("Failed: ").size() + 8);
  // The end message names the failed file, not the completion, and still
  // leads to the file that was converted.
  EXPECT_NE(Dialogs.Questions[0].Text, kCompletion);
  // The failed input is named by its file name in the end message.
  EXPECT_TRUE(Dialogs.Questions[0].Text.contains("blocked.mp4"))
      << Dialogs.Questions[0].Text.toStdString();
  EXPECT_EQ(Dialogs.OpenedUrls, QStringList{});
}

// Without Thread Mode the files convert one at a time on a worker, so the
// window answers while one converts: Stop, clicked mid-file, ends the run.
// Start then converts what has not converted: the stopped file again, beside
// the partial file it kept, and the one the stop kept from its turn.
TEST_F(MainWindowTest, StopAnswersDuringAOneAtATimeRunAndStartConvertsTheRest) {
  Settings.ThreadMode = false;
  AddFiles({QString::fromStdString(Clip("first.mp4")), QString::fromStdString(Clip("second.mp4"))});
  ASSERT_EQ(RowCount(), 2);
  app::TMainWindowModel& model = Window().Model();
  // The first file is read at its own speed, so the click lands mid-file.
  model.REDAR().Session(0).InputOptions.ExtraOptions = "re";
  // Reports come every 100 ms, so ConvertedMs rises soon after the first file starts.
  model.REDAR().SetProgressInterval(std::chrono::milliseconds(100));
  Click("btnStart");
  // Waiting for converted time above zero, with the task running, makes the stop land partway
  // through the first file.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.TaskStatus(0).Progress.ConvertedMs > 0; },
                              uitest::kHungRunMs));
  ASSERT_EQ(model.TaskStatus(0).State, app::TTaskState::tsRunning);
  Click("btnStop");
  // The model is idle right after the click, before the worker has finished stopping.
  EXPECT_EQ(model.RunState(), app::TRunState::rsIdle);
  // Start is enabled again only once the stopped file's worker is done.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Control("btnStart")->isEnabled(); },
                              uitest::kHungRunMs));
  EXPECT_EQ(Cell(0, 8), "Stopped (partial file kept)");
  EXPECT_EQ(Cell(1, 8), "Not started");
  EXPECT_TRUE(Dialogs.Questions.empty()); // a stopped run has no end message

  Click("btnStart");
  // first(new).avi still holds the partial output, so the rerun of the first file writes
  // first(new1).avi.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Cell(0, 3) == "first(new1).avi"; },
                              uitest::kHungRunMs))
      << Cell(0, 3).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Dialogs.Questions.empty(); }, uitest::kHungRunMs));
  EXPECT_EQ(Dialogs.Questions[0].Text, kCompletion);
  EXPECT_EQ(Cell(0, 8), "Converted");
  EXPECT_EQ(Cell(1, 8), "Converted");
  // The kept partial file, the rerun's output and the second file's output must all exist.
  for (const char* output : {"first(new).avi", "first(new1).avi", "second(new).avi"})
    EXPECT_TRUE(std::filesystem::exists(Dir.File(output))) << output;
}

// Calling Remove on an empty list must show a message naming what is missing.
TEST_F(MainWindowTest, RemoveWithNoFilesSaysSo) {
  Window().Model().Remove(); // the window's button is greyed then
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text, "You have to add a video file.");
  EXPECT_EQ(Dialogs.Messages[0].Caption, "Kelvaro Video Converter");
}

// Five progress reports sent from a non-GUI thread must arrive as a single dataChanged signal for
// row 1 only.
TEST_F(MainWindowTest, ReportsFromWorkersRepaintOnlyTheRowsThatChanged) {
  AddFiles({QString::fromStdString(Clip("a.mp4")), QString::fromStdString(Clip("b.mp4"))});
  ASSERT_EQ(RowCount(), 2);
  QSignalSpy changed(Control<QTreeView>("lvFiles")->model(), &QAbstractItemModel::dataChanged);
  std::thread worker([&] {
    for (int ms = 100; ms <= 500; ms += 100) {
      // Each report is for row 1; the join below finishes all five before the loop runs.
      Window().Model().REDARProgress(1, ms / 40, 25, ms, 2.0f, 300.0f, ms * 100, 1000);
    }
  });
  worker.join();
  // Waits for the first signal, then processes the queue once more, so any further signal would be
  // counted before the check.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, uitest::kHungRunMs));
  QCoreApplication::processEvents();
  ASSERT_EQ(changed.size(), 1);
  // The changed range begins and ends on row 1, so row 0 is not repainted.
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
  // The cells show the values from the last of the five reports.
  EXPECT_EQ(Cell(1, 4), "50%");
  EXPECT_EQ(Cell(1, 5), "25");
  EXPECT_EQ(Cell(0, 4), "");
}

// Exceptions from posted operations and from button handlers are caught at the event loop and
// shown as messages; afterwards the program keeps running.
TEST_F(MainWindowTest, ErrorsOfTheEventLoopReachTheErrorDialog) {
  Window();
  // An engine error from a posted operation: a warning, with a full stop.
  MainThread.Post([] { throw engine::FFMpegException("Must supply at least one input file"); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Dialogs.Messages.empty(); }, uitest::kHungRunMs));
  // Any other error from a button: an error icon; a message that ends in a
  // character sorting before "." gets no full stop.
  Settings.HelpURL = "https://help.example/!";
  // Makes the URL opening fail, which turns the help click into an error.
  Dialogs.OpenUrlAnswer = false;
  Click("BtnHelp");
  ASSERT_EQ(Dialogs.Messages.size(), 2u);
  EXPECT_EQ(Dialogs.Messages[0].Icon, QMessageBox::Warning);
  EXPECT_EQ(Dialogs.Messages[0].Text, "Must supply at least one input file.");
  EXPECT_EQ(Dialogs.Messages[0].Caption, "Kelvaro Video Converter");
  EXPECT_EQ(Dialogs.Messages[1].Icon, QMessageBox::Critical);
  EXPECT_EQ(Dialogs.Messages[1].Text, "No program could open 'https://help.example/!'");
  // The program goes on.
  Window().Model().Remove();
  EXPECT_EQ(Dialogs.Messages.size(), 3u);
}

// Each click opens the best help present: the help URL at first, then the local index page once it
// exists, then the .chm file once it exists, even with the index page still there.
TEST_F(MainWindowTest, HelpOpensTheHelpFileOrTheHelpPage) {
  Settings.HelpURL = "https://help.example/";
  Click("BtnHelp");
  std::filesystem::create_directories(Dir.File("program/help"));
  testsupport::WriteTextFile(Dir.File("program/help/index.html"), "<html/>");
  Click("BtnHelp");
  testsupport::WriteTextFile(Dir.File("program/Kelvaro Video Converter.chm"), "help");
  Click("BtnHelp");
  EXPECT_EQ(Dialogs.OpenedUrls,
            (QStringList{"https://help.example/",
                         QString::fromStdString(Dir.File("program/help/index.html")),
                         QString::fromStdString(Dir.File("program/Kelvaro Video Converter.chm"))}));
}

// The about window must close by each of its two buttons and by its picture, and it has a fixed
// size.
TEST_F(MainWindowTest, AboutClosesByItsButtonsAndPicture) {
  for (const char* close : {"OkBtn", "CloseBtn", "Image1"}) {
    bool closed = false;
    Dialogs.OnModal = [&](QDialog& about) {
      EXPECT_EQ(about.size(), QSize(493, 350));
      // finished is emitted however the dialog ends, so it marks the close whichever control did
      // it.
      QObject::connect(&about, &QDialog::finished, [&] { closed = true; });
      ClickIn(about, close);
    };
    Click("BtnAbout");
    EXPECT_TRUE(closed) << close;
  }
  // One modal window per click, three in all.
  EXPECT_EQ(Dialogs.ModalCount, 3);
}

} // namespace
