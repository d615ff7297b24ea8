// kvrenderwindows: draws every window of the desktop program into PNG files,
// so their look can be reviewed from pictures: the main window empty,
// during a run, after it and sorted, the option window on several pages,
// the settings window, about, splash and the update notice. Runs offscreen; the files go to the
// folder given as the argument (default: window-pictures beside this tool).
#include "app/settings_store.h"
#include "app/update_check.h"
#include "medialib/ff.h"
#include "tools/clipgen/clip_generator.h"
#include "ui/about_window.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/live_update_notice.h"
#include "ui/main_window.h"
#include "ui/option_window.h"
#include "ui/qt_scheduler.h"
#include "ui/settings_window.h"
#include "ui/splash_window.h"
#include "ui/update_dialogs.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Answers the windows' questions the way the pictures need them, and takes
// the pictures of the windows shown modally.
class TPictureDialogs final : public ui::TDialogs {
public:
  QStringList Files;
  std::function<void(QDialog&)> OnModal;

  QStringList OpenFiles(QWidget*, const QString&) override { return Files; }
  QString ChooseFolder(QWidget*, const QString&) override { return {}; }
  int ShowModal(QDialog& dialog) override {
    if (OnModal) {
      OnModal(dialog);
    }
    return dialog.result();
  }
  QMessageBox::StandardButton Message(QWidget*, QMessageBox::Icon, const QString&,
                                      const QString& text, QMessageBox::StandardButtons) override {
    std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    return QMessageBox::Ok;
  }
  // Each question is pictured as it would be shown, then answered with its
  // first button.
  int Ask(QWidget* parent, const QString& caption, const QString& text, const QStringList& buttons,
          QMessageBox::Icon icon) override {
    if (OnQuestion) {
      OnQuestion(*ui::AskBox(parent, icon, caption, text, buttons));
    }
    std::fprintf(stderr, "question: %s\n", text.toUtf8().constData());
    return 0;
  }
  std::function<void(QMessageBox&)> OnQuestion;
  bool OpenUrl(const QString&) override { return true; }
  void Notify(const QString&, const QString&) override {}
};

class TPictures {
public:
  explicit TPictures(QString folder) : Folder(std::move(folder)) { QDir().mkpath(Folder); }

  void Take(QWidget& window, const QString& name) {
    window.show();
    QCoreApplication::processEvents();
    Save(window.grab(), name);
  }
  void Save(const QPixmap& picture, const QString& name) {
    const QString file = Folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!picture.save(file)) {
      std::fprintf(stderr, "Could not write '%s'\n", file.toUtf8().constData());
      Failed = true;
      return;
    }
    std::printf("%s\n", file.toUtf8().constData());
  }

  const QString Folder;
  bool Failed = false;
};

void Click(QWidget& window, const char* name) {
  if (QWidget* control = window.findChild<QWidget*>(name)) {
    QTest::mouseClick(control, Qt::LeftButton);
  }
}

// `window` with `menus` open over it, each at its place in the window,
// drawn whole even where one reaches past the window's edge.
QPixmap WithMenusOpen(QWidget& window, const std::vector<std::pair<QMenu*, QPoint>>& menus) {
  for (const auto& [menu, at] : menus) {
    menu->popup(window.mapToGlobal(at));
  }
  QCoreApplication::processEvents();
  const QPixmap shown = window.grab();
  QSize size = shown.size();
  for (const auto& [menu, at] : menus) {
    size = size.expandedTo(QSize(at.x() + menu->width(), at.y() + menu->height()));
  }
  QPixmap open(size);
  open.fill(Qt::darkGray);
  QPainter painter(&open);
  painter.drawPixmap(0, 0, shown);
  for (const auto& [menu, at] : menus) {
    painter.drawPixmap(at, menu->grab());
  }
  painter.end();
  for (auto menu = menus.rbegin(); menu != menus.rend(); ++menu) {
    menu->first->hide();
  }
  return open;
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  ui::TApplication application(argc, argv);
  TPictures pictures(argc > 1 ? QString::fromLocal8Bit(argv[1])
                              : QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/window-pictures"));
  QTemporaryDir work;
  if (!work.isValid() || !medialib::LoadMediaLibraries("", true)) {
    std::fprintf(stderr, "kvrenderwindows: no work folder or no media libraries\n");
    return 1;
  }
  const std::string folder = work.path().toStdString() + "/";

  app::TSettingsStore store(work.filePath(QStringLiteral("settings.conf")));
  app::TMyRegistryInfo settings;
  store.LoadSettings(settings);
  TPictureDialogs dialogs;
  ui::TUpdateDialogs updateView(dialogs);
  app::TUpdateCheck updateCheck(store, updateView, QUrl(QStringLiteral("http://127.0.0.1:9/")),
                                work.path() + QLatin1Char('/'));
  ui::TQtScheduler mainThread;
  ui::TProgramContext context{dialogs, mainThread, settings, store, updateCheck, folder};

  ui::TStartForm splash(settings.Version);
  pictures.Take(splash, QStringLiteral("splash"));
  ui::TShowLiveUpdateForm notice;
  pictures.Take(notice, QStringLiteral("live-update"));
  ui::TAboutForm about(settings.Version, nullptr);
  pictures.Take(about, QStringLiteral("about"));
  ui::TForm_Settings settingsWindow(settings, store, updateCheck, nullptr);
  pictures.Take(settingsWindow, QStringLiteral("settings"));

  ui::TfrmMain frmMain(context);
  pictures.Take(frmMain, QStringLiteral("main-empty"));

  // Four clips, added through the real job list with the option window
  // pictured on its pages on the way.
  clipgen::TClipSpec spec;
  spec.DurationSeconds = 4;
  for (const char* name : {"holiday.mp4", "concert.mp4",
                           "interview with the conductor after the summer concert at the lake.mp4",
                           "garden.mp4"}) {
    clipgen::WriteClip(folder + name, spec);
    dialogs.Files << QString::fromStdString(folder + name);
  }
  dialogs.OnModal = [&](QDialog& options) {
    for (const char* page : {"btnConvertRM", "btnConvertDVD", "btnConvertMP4", "btnConvertMPEG",
                             "btnConvertOther", "btnConvertAVI"}) {
      Click(options, page);
      pictures.Take(options, QStringLiteral("option-") + QString::fromLatin1(page + 10).toLower());
    }
    // A format from the "More formats" menu, and the menu itself.
    if (auto* mp3 = options.findChild<QAction*>(QStringLiteral("mnuFormat_mp3"))) {
      mp3->trigger();
      pictures.Take(options, QStringLiteral("option-more-formats-mp3"));
      Click(options, "btnConvertAVI");
    }
    // The menu as it opens under its button, over the window.
    if (auto* menu = options.findChild<QMenu*>(QStringLiteral("mnuMoreFormats"))) {
      const QWidget& button = *menu->parentWidget();
      pictures.Save(
          WithMenusOpen(options, {{menu, button.mapTo(&options, QPoint(0, button.height()))}}),
          QStringLiteral("option-more-formats-menu"));
    }
    Click(options, "ImageEx1");
  };
  Click(frmMain, "btnAdd");
  dialogs.OnModal = {};

  // A real run under way, one file at a time: the first file converted, the
  // second (read at its own speed) past half-way, the others queued. Only
  // what the converter really did is shown: a row given figures of a run
  // that never began says "Not started" after the stop.
  constexpr int kHungMs = 120000; // only a hung run reaches it
  app::TMainWindowModel& model = frmMain.Model();
  QTest::qWaitFor([&] { return !model.Adding(); }, kHungMs);
  model.REDAR().Session(1).InputOptions.ExtraOptions = "re";
  model.REDAR().SetProgressInterval(std::chrono::milliseconds(100));
  Click(frmMain, "btnStart");
  QTest::qWaitFor([&] { return model.TaskStatus(1).Percent >= 50; }, kHungMs);
  frmMain.RepaintNow();
  pictures.Take(frmMain, QStringLiteral("main-during-run"));
  // After a stop: each row says how it ended (the second stopped with its
  // partial file kept, the others kept from their turn).
  Click(frmMain, "btnStop");
  QTest::qWaitFor([&] { return model.CanStart(); }, kHungMs);
  frmMain.RepaintNow();
  pictures.Take(frmMain, QStringLiteral("main-after-stop"));
  // Sorted by the status, last first, from View > Sort By, and that menu
  // open over the sorted list; then back in the list's order.
  auto choose = [&frmMain](const char* name) {
    if (auto* item = frmMain.findChild<QAction*>(QString::fromLatin1(name))) {
      item->trigger();
    }
  };
  choose("actSortBy8");
  choose("actSortDescending");
  frmMain.RepaintNow();
  pictures.Take(frmMain, QStringLiteral("main-sorted"));
  auto* menuBar = frmMain.findChild<QMenuBar*>(QStringLiteral("MainMenu"));
  if (auto* sortBy = frmMain.findChild<QMenu*>(QStringLiteral("mnuSortBy")); sortBy && menuBar) {
    auto* view = qobject_cast<QMenu*>(sortBy->parentWidget());
    view->adjustSize();
    const QPoint viewAt =
        menuBar->mapTo(&frmMain, menuBar->actionGeometry(view->menuAction()).bottomLeft());
    const QPoint sortByAt = viewAt + view->actionGeometry(sortBy->menuAction()).topRight();
    pictures.Save(WithMenusOpen(frmMain, {{view, viewAt}, {sortBy, sortByAt}}),
                  QStringLiteral("main-sort-menu"));
  }
  choose("actSortListOrder");
  // The window made larger: the names take the room.
  frmMain.resize(1200, 640);
  pictures.Take(frmMain, QStringLiteral("main-wide"));
  frmMain.resize(800, 548);

  // A batch run to its end, one file converted and one that cannot be put
  // in place (a folder has its name): the rows and the end message with
  // its way to the outputs.
  spec.DurationSeconds = 1;
  dialogs.Files.clear();
  for (const char* name : {"short.mp4", "blocked.mp4"}) {
    clipgen::WriteClip(folder + name, spec);
    dialogs.Files << QString::fromStdString(folder + name);
  }
  dialogs.OnModal = [](QDialog& options) { Click(options, "ImageEx1"); };
  Click(frmMain, "btnAdd");
  QDir(work.path()).mkpath(QStringLiteral("blocked(new).avi"));
  bool ended = false;
  dialogs.OnQuestion = [&](QMessageBox& box) {
    pictures.Take(frmMain, QStringLiteral("main-batch-ended"));
    pictures.Take(box, QStringLiteral("message-batch-ended"));
    ended = true;
  };
  QTest::qWaitFor([&] { return !model.Adding(); }, kHungMs);
  Click(frmMain, "btnStart");
  if (!QTest::qWaitFor([&] { return ended; }, kHungMs)) {
    std::fprintf(stderr, "kvrenderwindows: the short batch did not end\n");
    return 1;
  }
  return pictures.Failed ? 1 : 0;
}
