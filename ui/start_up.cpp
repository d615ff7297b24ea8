/*
 * Shows the splash, then creates the main window exactly once, either when the timer fires or when
 * the check says to keep running, whichever comes first. Files handed over before that are
 * collected and passed on when the main window shows.
 */
#include "ui/start_up.h"

#include <utility>

#include "ui/main_window.h"
#include "ui/splash_window.h"
#include "ui/update_dialogs.h"

namespace ui {

TStartUp::TStartUp(TProgramContext& context, std::chrono::milliseconds splashTime)
    : Context(context) {
  SplashTime.setSingleShot(true);
  SplashTime.setInterval(splashTime);
  QObject::connect(&SplashTime, &QTimer::timeout, [this] { ShowMainWindow(); });
}

TStartUp::~TStartUp() = default;

void TStartUp::Begin() {
  FSplash = std::make_unique<TStartForm>(Context.Settings.Version);
  FSplash->show();
  SplashTime.start();
  if (!Context.Settings.CheckUpdate)
    return;
  // The check may outlive the start-up (the program ending meanwhile).
  Context.UpdateCheck.CheckForUpdate(
      app::TCheckMode::cmSilent, [this, alive = std::weak_ptr<bool>(Alive)](auto outcome) {
        // Alive expires when the start-up is destroyed, so a late answer can still end the program
        // but no longer shows a window from this object.
        EndProgramForTheUpdater(outcome);
        if (alive.lock() && outcome == app::TUpdateOutcome::uoKeepRunning)
          ShowMainWindow();
      });
}

void TStartUp::ShowMainWindow() {
  // Both the timer and the check call this; whichever comes second returns here.
  if (FMainWindow)
    return;
  SplashTime.stop();
  FSplash.reset();
  FMainWindow = std::make_unique<TfrmMain>(Context);
  FMainWindow->show();
  if (std::exchange(FilesWaiting, false)) {
    FMainWindow->FilesHandedOver(std::exchange(WaitingFiles, {}));
  }
}

void TStartUp::FilesHandedOver(const QStringList& files) {
  if (FMainWindow) {
    FMainWindow->FilesHandedOver(files);
    return;
  }
  FilesWaiting = true;
  // Appends, so files from several hand-overs all reach the main window in order.
  WaitingFiles << files;
}

} // namespace ui
