// TQtScheduler: the main thread's queue of work on the Qt event loop, for
// the converter's start timers and anything else the core posts. Tasks run
// on the thread that created the scheduler (the GUI thread).
#pragma once

#include "platform/scheduler.h"

#include <QObject>

#include <mutex>

namespace ui {

class TQtScheduler final : public QObject, public platform::Scheduler {
  Q_OBJECT

public:
  explicit TQtScheduler(QObject* parent = nullptr);

  void Post(TTask task) override;
  void PostDelayed(int delayMs, TTask task) override;
  void SetErrorHandler(TErrorHandler handler) override;

private:
  void Run(const TTask& task);

  std::mutex Lock;
  TErrorHandler ErrorHandler; // guarded by Lock
};

} // namespace ui
