// Kelvaro Video Converter, the desktop program. Start-up in its order: one
// running program per user, the application and its title, the settings,
// the event loop with the splash, the silent update check when it is on and
// then the main window (see start_up.h). SIGTERM and SIGINT end the loop
// without the main window's closing steps.
#include "app/error_report.h"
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

namespace {

int RunProgram(ui::TApplication& application, ui::TTerminationSignals& endSignals) {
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
  startUp.Begin();
  return application.exec();
}

} // namespace

int main(int argc, char** argv) {
  // A second start ends here, before it reads a setting or shows a window.
  platform::TSingleInstanceLock instance("kelvaro-video-converter");
  if (instance.State() == platform::TSingleInstanceLock::TState::stHeldByOther) {
    return 0;
  }
  ui::TApplication application(argc, argv);
  ui::TTerminationSignals endSignals;
  if (instance.State() == platform::TSingleInstanceLock::TState::stUnavailable) {
    std::fprintf(stderr, "Starting without the one-program-per-user guard: %s\n",
                 instance.Error().c_str());
  }
  try {
    return RunProgram(application, endSignals);
  } catch (...) {
    // An error before the main window's error dialog exists.
    std::fprintf(stderr, "%s\n", app::DescribeError(std::current_exception()).Text.c_str());
    return 1;
  }
}
