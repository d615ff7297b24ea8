#include "ui/application.h"

#include "ui/artwork.h"
#include "ui/error_dialog.h"

namespace ui {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // No display name: the toolkit would append it to every window's title,
  // and the main window's title is "Larkspur" alone. The message boxes carry
  // the product's name as their caption.
  setApplicationName(QStringLiteral("kelvaro-video-converter"));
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
