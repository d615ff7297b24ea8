#include "ui/error_dialog.h"

#include "app/error_report.h"
#include "ui/dialogs.h"

#include <QMessageBox>

#include <cstdio>
#include <utility>

namespace ui {

namespace {

TErrorHandler& InstalledHandler() {
  static TErrorHandler handler; // main thread only
  return handler;
}

} // namespace

void SetApplicationErrorHandler(TErrorHandler handler) {
  InstalledHandler() = std::move(handler);
}

void HandleError(std::exception_ptr error) {
  // A handler that fails itself (a message box that cannot be shown) must
  // not throw back into the toolkit's event dispatch.
  try {
    if (const TErrorHandler& handler = InstalledHandler()) {
      handler(error);
      return;
    }
  } catch (...) {
    error = std::current_exception();
  }
  std::fprintf(stderr, "%s\n", app::DescribeError(error).Text.c_str());
}

void ShowErrorDialog(TDialogs& dialogs, std::exception_ptr error) {
  const app::TErrorReport report = app::DescribeError(error);
  const auto icon =
      report.Kind == app::TErrorKind::ekEngine ? QMessageBox::Warning : QMessageBox::Critical;
  dialogs.Message(nullptr, icon, ApplicationTitle(), QString::fromStdString(report.Text),
                  QMessageBox::Ok);
}

} // namespace ui
