// Kelvaro Video Converter, the desktop program. Start-up in its order: one
// running program per user, the application and its title, the settings,
// the event loop with the splash, the silent update check when it is on and
// then the main window (see start_up.h). SIGTERM and SIGINT end the loop
// without the main window's closing steps. A second start hands its files to
// the running program, which adds them and comes to the front.
#include "app/error_report.h"
#include "app/file_handover.h"
#include "app/settings_store.h"
#include "app/update_check.h"
#include "platform/program_folder.h"
#include "platform/single_instance.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/error_dialog.h"
#include "ui/qt_scheduler.h"
#include "ui/start_up.h"
#include "ui/termination_signals.h"
#include "ui/update_dialogs.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kHandoverMs = 5000;

// Where the running program listens for a second start's files: beside
// its lock, in the user's private runtime folder.
QString HandoverSocket(const platform::TSingleInstanceLock& instance) {
  if (instance.FileName().empty()) {
    return {};
  }
  QString path = QString::fromStdString(instance.FileName());
  path.chop(static_cast<int>(std::strlen(".lock")));
  return path + QStringLiteral(".socket");
}

int RunProgram(ui::TApplication& application, ui::TTerminationSignals& endSignals,
               const QString& handoverSocket) {
  app::TSettingsStore store;
  app::TMyRegistryInfo settings;
  if (const QString warning = store.LoadSettings(settings); !warning.isEmpty())
    std::fprintf(stderr, "kelvaro-video-converter: %s\n", qPrintable(warning));

  ui::TDesktopDialogs dialogs;
  ui::TUpdateDialogs updateView(dialogs);
  app::TUpdateCheck updateCheck(store, updateView);
  ui::TQtScheduler mainThread;
  ui::TProgramContext context{dialogs, mainThread,  settings,
                              store,   updateCheck, platform::ProgramFolder()};
  ui::TStartUp startUp(context);
  if (endSignals.Received()) {
    return 0;
  }
  app::TFileHandoverServer handover(
      [&startUp](const QStringList& files) { startUp.FilesHandedOver(files); });
  if (!handoverSocket.isEmpty() && !handover.Listen(handoverSocket)) {
    std::fprintf(stderr, "kelvaro-video-converter: a second start cannot hand its files over: %s\n",
                 qPrintable(handover.Error()));
  }
  // The files this start was given (the desktop entry's %F).
  if (const QStringList files = application.arguments().mid(1); !files.isEmpty()) {
    startUp.FilesHandedOver(files);
  }
  startUp.Begin();
  return application.exec();
}

} // namespace

int main(int argc, char** argv) {
  // A second start ends here, before it reads a setting or shows a window.
  platform::TSingleInstanceLock instance("kelvaro-video-converter");
  if (instance.State() == platform::TSingleInstanceLock::TState::stHeldByOther) {
    // The running program takes the files (or just comes to the front).
    QCoreApplication second(argc, argv);
    app::HandOverFiles(HandoverSocket(instance), second.arguments().mid(1), kHandoverMs);
    return 0;
  }
  ui::TApplication application(argc, argv);
  ui::TTerminationSignals endSignals;
  if (instance.State() == platform::TSingleInstanceLock::TState::stUnavailable) {
    std::fprintf(stderr, "Starting without the one-program-per-user guard: %s\n",
                 instance.Error().c_str());
  }
  try {
    return RunProgram(application, endSignals, HandoverSocket(instance));
  } catch (...) {
    // An error before the main window's error dialog exists.
    std::fprintf(stderr, "%s\n", app::DescribeError(std::current_exception()).Text.c_str());
    return 1;
  }
}
