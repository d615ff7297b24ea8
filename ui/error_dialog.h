// The application's error dialog. Every exception that escapes an operation
// of the event loop (a button's action, a posted task, an event handler)
// ends up in HandleError, which hands it to the handler the main window
// installs: the message with the full-stop rule, in a message box captioned
// with the application title, a warning icon for engine errors and an error
// icon for the others. The operation is abandoned; the program goes on.
#pragma once

#include "app/application_title.h"

#include <QString>

#include <exception>
#include <functional>

namespace ui {

class TDialogs;

using TErrorHandler = std::function<void(std::exception_ptr)>;

// Installs the program-wide handler (the main window does, when it is
// created); an empty one removes it. Main thread only.
void SetApplicationErrorHandler(TErrorHandler handler);
// Hands `error` to the installed handler; without one it is written to
// standard error. Main thread only.
void HandleError(std::exception_ptr error);

// Runs `action`; an exception it lets out goes to HandleError. Every window
// runs its user actions through this, so no exception crosses the toolkit.
template <class TAction> void Guarded(TAction&& action) {
  try {
    action();
  } catch (...) {
    HandleError(std::current_exception());
  }
}

// The handler the main window installs: shows `error` through `dialogs`.
void ShowErrorDialog(TDialogs& dialogs, std::exception_ptr error);

// The caption of the program's message boxes.
inline QString ApplicationTitle() {
  return QStringLiteral("Kelvaro Video Converter");
}

} // namespace ui
