/*
 * Shows the update check's notice, question and messages through TDialogs with no parent window.
 * Ends the event loop when the check says the program should end.
 */
#include "ui/update_dialogs.h"

#include "ui/dialogs.h"
#include "ui/live_update_notice.h"

#include <QCoreApplication>

namespace ui {

TUpdateDialogs::TUpdateDialogs(TDialogs& dialogs) : Dialogs(dialogs) {}

TUpdateDialogs::~TUpdateDialogs() = default;

void TUpdateDialogs::ShowNotice() {
  // A second call replaces the earlier notice and destroys it.
  FNotice = std::make_unique<TShowLiveUpdateForm>();
  FNotice->ShowNow();
}

void TUpdateDialogs::CloseNotice() {
  FNotice.reset();
}

bool TUpdateDialogs::AskYesNo(const QString& text, const QString& caption) {
  // Any answer other than Yes counts as no.
  return Dialogs.Message(nullptr, QMessageBox::Information, caption, text,
                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TUpdateDialogs::ShowMessage(const QString& text, const QString& caption,
                                 app::TMessageIcon icon) {
  Dialogs.Message(nullptr,
                  icon == app::TMessageIcon::miWarning ? QMessageBox::Warning
                                                       : QMessageBox::Information,
                  caption, text, QMessageBox::Ok);
}

void EndProgramForTheUpdater(app::TUpdateOutcome outcome) {
  if (outcome == app::TUpdateOutcome::uoEndProgram)
    QCoreApplication::exit(0);
}

} // namespace ui
