#include "ui/application.h"

#include "ui/artwork.h"
#include "ui/error_dialog.h"

namespace ui {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("kelvaro-video-converter"));
  setApplicationDisplayName(ApplicationTitle());
  setDesktopFileName(QStringLiteral("kelvaro-video-converter"));
  setWindowIcon(ProgramIcon());
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleError(std::current_exception());
    return false;
  }
}

} // namespace ui
