// The settings window's model: the values of its controls, filled from the
// program's settings record when the window is made, and the window's
// buttons. The desktop program's window shows these values, writes the
// user's edits back into Controls() and forwards its buttons here.
#pragma once

#include "app/settings_record.h"
#include "app/settings_store.h"
#include "app/update_check.h"

#include <QString>
#include <QStringList>

namespace app {

// The editable values, named after the window's controls.
struct TSettingsControls {
  bool cbCheckUpdate = false;   // "Check for Kelvaro Video Converter update automatically."
  bool chkVerNum = false;       // "Load VerNum DLL" (never shown)
  bool chkThreadMode = false;   // "Thread Mode"
  QString edtThreadCount = "1"; // "Thread Count", as typed
  int grpLogLevel = 0;          // index into LogLevelChoices
  int grpPriority = 0;          // index into PriorityChoices
  int grpRV34Codec = 0;         // index into RV34CodecChoices
  bool chkOverwrite = false;    // "Overwrite existing file(s)"

  bool operator==(const TSettingsControls&) const = default;
};

// The window's own actions.
class TSettingsView {
public:
  virtual ~TSettingsView() = default;
  // Closes the settings window (after OK or Cancel).
  virtual void CloseSettingsWindow() = 0;
  // Tells the user that the settings could not be saved, and why.
  virtual void ShowSaveError(const QString& reason) = 0;
};

class TSettingsWindowModel {
public:
  // Fills the controls from settings. settings, store, updateCheck and view
  // are borrowed and outlive the model; settings is the program's record,
  // which only SaveSettings changes.
  TSettingsWindowModel(TMyRegistryInfo& settings, const TSettingsStore& store,
                       TUpdateCheck& updateCheck, TSettingsView& view);

  TSettingsControls& Controls() { return Values; }
  const TSettingsControls& Controls() const { return Values; }

  // Apply: the controls into the record and the store. A thread count that
  // is not a whole number is saved as 1. When the store is missing or
  // cannot be written, neither record nor store changes and the view is
  // told why; the window goes on as usual.
  void SaveSettings();
  // OK: save, then close.
  void btnOKClick();
  // Cancel: close; what was not applied is dropped.
  void btnCancelClick();
  // "Check for update": starts the interactive update check, the window
  // staying open; `ended` is told its outcome later (the caller ends the
  // program when told to; the window may be gone by then).
  void CheckForUPDBtnClick(TUpdateCheck::TEnded ended);

  // The choices of the three selections, in index order.
  static const QStringList& LogLevelChoices();
  static const QStringList& PriorityChoices();
  static const QStringList& RV34CodecChoices();

private:
  TMyRegistryInfo& Settings;
  const TSettingsStore& Store;
  TUpdateCheck& UpdateCheck;
  TSettingsView& View;
  TSettingsControls Values;
};

} // namespace app
