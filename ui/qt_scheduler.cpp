#include "ui/qt_scheduler.h"

#include "ui/error_dialog.h"

#include <QTimer>

#include <utility>

namespace ui {

TQtScheduler::TQtScheduler(QObject* parent) : QObject(parent) {}

// Queued calls to one object run in the order they were posted from one
// thread, which is the order the interface promises.
void TQtScheduler::Post(TTask task) {
  QMetaObject::invokeMethod(
      this, [this, task = std::move(task)] { Run(task); }, Qt::QueuedConnection);
}

// The timer is started on the scheduler's own thread: a Qt timer belongs to
// the thread that starts it, and the caller may be a worker.
void TQtScheduler::PostDelayed(int delayMs, TTask task) {
  QMetaObject::invokeMethod(
      this,
      [this, delayMs, task = std::move(task)] {
        QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this, task] { Run(task); });
      },
      Qt::QueuedConnection);
}

void TQtScheduler::SetErrorHandler(TErrorHandler handler) {
  std::lock_guard<std::mutex> hold(Lock);
  ErrorHandler = std::move(handler);
}

void TQtScheduler::Run(const TTask& task) {
  try {
    task();
  } catch (...) {
    TErrorHandler handler;
    {
      std::lock_guard<std::mutex> hold(Lock);
      handler = ErrorHandler;
    }
    if (handler) {
      handler(std::current_exception());
    } else {
      HandleError(std::current_exception()); // never into the event loop
    }
  }
}

} // namespace ui
