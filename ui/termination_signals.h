// TTerminationSignals: SIGTERM and SIGINT end the program the way the
// window system's "end" message does: the event loop (and any loop nested
// in it) ends at once, without the main window's close query, so no log
// file is written. The signal handler only writes to a pipe; the loop reads
// it on the GUI thread.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace ui {

class TTerminationSignals : public QObject {
  Q_OBJECT

public:
  // One instance at a time; it restores the default handlers when it goes.
  explicit TTerminationSignals(QObject* parent = nullptr);
  ~TTerminationSignals() override;

  // True once a signal has arrived: a loop that was not yet running when it
  // came (start-up) is not started at all.
  bool Received() const { return FReceived; }

signals:
  void terminationRequested();

private:
  void ReadSignal();

  QSocketNotifier* Notifier = nullptr;
  bool FReceived = false;
};

} // namespace ui
