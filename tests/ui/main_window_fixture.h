// The main window over its real models: a settings file and a program folder
// in a temporary folder, the Qt event loop as the main thread, generated
// clips as input, and dialogs answered by the test.
#pragma once

#include "app/settings_store.h"
#include "app/update_check.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/image_ex.h"
#include "ui/main_window.h"
#include "ui/qt_scheduler.h"
#include "ui/update_dialogs.h"

#include <QAbstractItemModel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace uitest {

inline constexpr int kHungRunMs = 120000; // only a hung run reaches it

class MainWindowTest : public ::testing::Test {
public:
  MainWindowTest() {
    testsupport::LoadLibrariesOrFail();
    std::filesystem::create_directories(Dir.File("program"));
    Store.LoadSettings(Settings);
  }

  // The window, made on first use so a test can change the settings first.
  ui::TfrmMain& Window() {
    if (!FWindow) {
      FWindow = std::make_unique<ui::TfrmMain>(Context);
    }
    return *FWindow;
  }
  // Ends the window and starts a new one over the settings file as the next
  // session of the program would read it.
  void Restart() {
    FWindow.reset();
    Settings = {};
    Store.LoadSettings(Settings);
  }
  template <class T = QWidget> T* Control(const char* name) {
    T* control = Window().findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  void Click(const char* name) { QTest::mouseClick(Control(name), Qt::LeftButton); }
  // Clicks `name` in the window shown modally by the next click.
  static void ClickIn(QDialog& dialog, const char* name) {
    QWidget* control = dialog.findChild<QWidget*>(name);
    ASSERT_NE(control, nullptr) << name;
    QTest::mouseClick(control, Qt::LeftButton);
  }

  std::string Clip(const std::string& name) {
    return testsupport::MakeClip(Dir, name, testsupport::SmallClip("mp4"));
  }
  // Adds `files` through the open dialog, choosing `category` in the option
  // window and leaving it with OK.
  void AddFiles(const QStringList& files, const char* category = "btnConvertAVI") {
    Dialogs.FilesToOpen = {files};
    Dialogs.OnModal = [category](QDialog& options) {
      ClickIn(options, category);
      ClickIn(options, "ImageEx1");
    };
    Click("btnAdd");
    FinishAdding();
  }
  // Runs the loop until the files of an Add have their rows, and then
  // what the end of the adding posted (the message naming refused files).
  void FinishAdding() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Window().Model().Adding(); }, kHungRunMs));
    QCoreApplication::processEvents();
  }
  QString Cell(int row, int column) {
    QAbstractItemModel* rows = Control<QTreeView>("lvFiles")->model();
    return rows->data(rows->index(row, column)).toString();
  }
  int RowCount() { return Control<QTreeView>("lvFiles")->model()->rowCount(); }
  bool Shown(const char* name) { return !Control(name)->isHidden(); }

  ui::TApplication& Application = uitest::Application(); // before any widget
  testsupport::TTempDir Dir;
  TScriptedDialogs Dialogs;
  ui::TQtScheduler MainThread;
  app::TSettingsStore Store{QString::fromStdString(Dir.File("config/settings.conf"))};
  app::TMyRegistryInfo Settings;
  ui::TUpdateDialogs UpdateView{Dialogs};
  // Nothing listens there: a check would say the program is up to date.
  app::TUpdateCheck UpdateCheck{Store, UpdateView, QUrl("http://127.0.0.1:9/Update.ini"),
                                QString::fromStdString(Dir.File("program/"))};
  ui::TProgramContext Context{Dialogs, MainThread,  Settings,
                              Store,   UpdateCheck, Dir.File("program/")};

private:
  std::unique_ptr<ui::TfrmMain> FWindow;
};

} // namespace uitest
