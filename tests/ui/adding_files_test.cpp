// The main window while a long list of files is being added: the event
// loop runs, the progress and its Cancel are shown, a Cancel keeps the
// rows added so far, and SIGTERM ends the program there instead of after
// the last file.
#include "tests/ui/main_window_fixture.h"
#include "ui/termination_signals.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <csignal>

namespace uitest {
namespace {

namespace fs = std::filesystem;

class AddingFiles : public MainWindowTest {
protected:
  // `count` names (hard links) of one clip.
  QStringList Links(int count) {
    const std::string clip = Clip("source.mp4");
    fs::create_directories(Dir.File("in"));
    QStringList files;
    for (int i = 0; i < count; ++i) {
      const std::string link = Dir.File("in/clip" + std::to_string(i) + ".mp4");
      fs::create_hard_link(clip, link);
      files << QString::fromStdString(link);
    }
    return files;
  }
  // The Add of `files` with AVI chosen; returns while they are added.
  void BeginAdding(const QStringList& files) {
    Dialogs.FilesToOpen = {files};
    Dialogs.OnModal = [](QDialog& options) {
      ClickIn(options, "btnConvertAVI");
      ClickIn(options, "ImageEx1");
    };
    Click("btnAdd");
  }
};

TEST_F(AddingFiles, TheWindowShowsTheProgressAndCancelKeepsTheRowsAdded) {
  const QStringList files = Links(150);
  Window().show();
  BeginAdding(files);
  ASSERT_TRUE(Window().Model().Adding());
  ASSERT_TRUE(QTest::qWaitFor([&] { return RowCount() > 0; }, kHungRunMs));
  ASSERT_TRUE(Shown("AddingPanel"));
  EXPECT_TRUE(Control<QLabel>("lblAdding")->text().startsWith("Adding "));
  EXPECT_TRUE(Control<QLabel>("lblAdding")->text().endsWith(" of 150 files…"));
  EXPECT_FALSE(Control("btnAdd")->isEnabled());
  EXPECT_FALSE(Control("btnStart")->isEnabled());

  Click("btnCancelAdding");
  EXPECT_FALSE(Window().Model().Adding());
  const int kept = RowCount();
  EXPECT_LT(kept, files.size());
  QCoreApplication::processEvents();
  EXPECT_EQ(RowCount(), kept);
  EXPECT_EQ(Window().Model().RowCount(), kept);
  EXPECT_FALSE(Shown("AddingPanel"));
  EXPECT_TRUE(Control("btnAdd")->isEnabled());
  EXPECT_TRUE(Control("btnStart")->isEnabled());
  EXPECT_TRUE(Dialogs.Messages.empty()); // nothing was refused
}

// As the program's main does: SIGTERM ends the event loop, and the window
// and its model go while files are still waiting to be added.
TEST_F(AddingFiles, SigtermWhileAddingEndsTheProgramBeforeTheRestIsAdded) {
  const QStringList files = Links(200);
  ui::TTerminationSignals endSignals;
  BeginAdding(files);
  QObject bound; // takes the bounding timer away with it
  bool bounded = false;
  QTimer::singleShot(kHungRunMs, &bound, [&] {
    bounded = true;
    Application.exit(1);
  });
  QTimer::singleShot(0, [] { raise(SIGTERM); });
  EXPECT_EQ(Application.exec(), 0);
  EXPECT_FALSE(bounded);
  EXPECT_TRUE(endSignals.Received());
  EXPECT_LT(Window().Model().RowCount(), files.size()) << "every file was added first";
  Restart(); // the window and its model go, their workers with them
}

} // namespace
} // namespace uitest
