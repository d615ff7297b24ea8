// The Qt application object the app models need for their event loops
// (network replies, the update check's wait). Made at the first call and
// kept for the rest of the test program; an application made elsewhere is
// used as it is.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace apptest {

inline void EnsureQtApplication() {
  if (QCoreApplication::instance())
    return;
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
}

// Runs the application's events until `done` holds; false when `bound`
// passed first (only a hung exchange gets there).
inline bool RunEventsUntil(const std::function<bool()>& done,
                           std::chrono::milliseconds bound = std::chrono::minutes(1)) {
  const QDeadlineTimer end(bound);
  QTimer wake; // so that the wait for events sees the bound
  wake.start(50);
  while (!done()) {
    if (end.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

} // namespace apptest
