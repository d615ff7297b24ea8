// TStartUp: from the splash to the main window. The splash shows while the
// silent update check runs (when the CheckUpdate setting is on) and goes
// when the check has ended or its time is up, whichever comes first; then
// the main window shows. Nothing here waits: a check that is still running
// goes on behind the main window and asks its question when it has the
// answer.
#pragma once

#include "ui/program_context.h"

#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>

namespace ui {

class TStartForm;
class TfrmMain;

class TStartUp {
public:
  // context is borrowed and outlives the start-up; splashTime: how long the
  // splash stays at most (the whole time when there is no check).
  explicit TStartUp(TProgramContext& context,
                    std::chrono::milliseconds splashTime = std::chrono::milliseconds(2000));
  ~TStartUp();
  TStartUp(const TStartUp&) = delete;
  TStartUp& operator=(const TStartUp&) = delete;

  // Shows the splash and starts the check; returns at once. The rest
  // happens in the event loop.
  void Begin();

  // The splash while it shows, else nullptr.
  TStartForm* Splash() const { return FSplash.get(); }
  // The main window once it shows, else nullptr.
  TfrmMain* MainWindow() const { return FMainWindow.get(); }

  // Files to add (a second start's, or this start's own arguments): handed
  // to the main window, or kept until it shows.
  void FilesHandedOver(const QStringList& files);

private:
  void ShowMainWindow();

  TProgramContext& Context;
  const std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
  std::unique_ptr<TStartForm> FSplash;
  QTimer SplashTime;
  std::unique_ptr<TfrmMain> FMainWindow;
  bool FilesWaiting = false;
  QStringList WaitingFiles; // until the main window shows
};

} // namespace ui
