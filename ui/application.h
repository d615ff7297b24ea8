// TApplication: the program's QApplication. An exception that escapes an
// event handler anyway (every window guards its own actions) is caught at
// the dispatch and shown by the application's error dialog, instead of
// ending the program.
#pragma once

#include <QApplication>

namespace ui {

class TApplication : public QApplication {
  Q_OBJECT

public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace ui
