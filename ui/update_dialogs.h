// TUpdateDialogs: the update check's dialogs as windows: the "Live Update"
// notice while an interactive check asks the web site, the question whether
// to update and the check's messages, captioned as the check says.
#pragma once

#include "app/update_check.h"

#include <memory>

namespace ui {

class TDialogs;
class TShowLiveUpdateForm;

class TUpdateDialogs final : public app::TUpdateView {
public:
  explicit TUpdateDialogs(TDialogs& dialogs);
  ~TUpdateDialogs() override;

  void ShowNotice() override;
  void CloseNotice() override;
  bool AskYesNo(const QString& text, const QString& caption) override;
  void ShowMessage(const QString& text, const QString& caption, app::TMessageIcon icon) override;

  // The notice while it is shown, else nullptr.
  TShowLiveUpdateForm* Notice() const { return FNotice.get(); }

private:
  TDialogs& Dialogs;
  std::unique_ptr<TShowLiveUpdateForm> FNotice;
};

// The end of an update check: when the updater was started, every event
// loop ends (a modal window's too) and the main window's closing steps do
// not run, as the updater replaces the program.
void EndProgramForTheUpdater(app::TUpdateOutcome outcome);

} // namespace ui
