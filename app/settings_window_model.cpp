// The settings window's model (see settings_window_model.h).
#include "app/settings_window_model.h"

#include <algorithm>

namespace app {
namespace {

// A stored index outside the choices (the file can be edited by hand)
// selects the nearest choice, so the window never shows an empty selection
// that a save would then store.
int Selection(int32_t stored, const QStringList& choices) {
  // With the four priority choices, a stored 7 selects 3 ("Normal") and a stored -2 selects 0
  // ("Idle"). Each choice list is a fixed non-empty literal, so the upper bound is never below 0.
  return std::clamp<int>(stored, 0, static_cast<int>(choices.size()) - 1);
}

// A window lists each choice at its enumeration's number.
template <class TChoice> int SelectionOf(TChoice choice, const QStringList& choices) {
  return Selection(static_cast<int32_t>(choice), choices);
}

// The window's index is clamped before the cast, so every stored value names one of the choices.
// For example, grpRV34Codec 5 becomes 1, the last of the two codec choices.
template <class TChoice> TChoice ChoiceAt(int selection, const QStringList& choices) {
  return static_cast<TChoice>(Selection(selection, choices));
}

// Spaces around the number are dropped before it is read in base 10: " 4 " gives 4, while "4.5",
// "four" or an empty field gives 1.
int32_t ThreadCountOf(const QString& typed) {
  bool whole = false;
  const int count = typed.trimmed().toInt(&whole, 10);
  return whole ? count : 1;
}

} // namespace

// Made once on first use. Index i is stored as enumeration value i through the casts above, so
// reordering a list changes what a saved setting means.
const QStringList& TSettingsWindowModel::LogLevelChoices() {
  static const QStringList choices = {"None", "Error", "Info", "Debug", "All"};
  return choices;
}

const QStringList& TSettingsWindowModel::PriorityChoices() {
  static const QStringList choices = {"Idle", "Lowest", "Lower", "Normal"};
  return choices;
}

const QStringList& TSettingsWindowModel::RV34CodecChoices() {
  static const QStringList choices = {"FFmpeg", "RealVideo DLL"};
  return choices;
}

// Values is a one-time copy of the record. Later changes to the record are not shown until a new
// model is made.
TSettingsWindowModel::TSettingsWindowModel(TMyRegistryInfo& settings, const TSettingsStore& store,
                                           TUpdateCheck& updateCheck, TSettingsView& view)
    : Settings(settings), Store(store), UpdateCheck(updateCheck), View(view) {
  Values.cbCheckUpdate = settings.CheckUpdate;
  Values.chkVerNum = settings.VerNumDLL;
  Values.chkThreadMode = settings.ThreadMode;
  Values.edtThreadCount = QString::number(settings.ThreadCount);
  Values.grpLogLevel = SelectionOf(settings.LogLevel, LogLevelChoices());
  Values.grpPriority = SelectionOf(settings.ThreadPriority, PriorityChoices());
  Values.grpRV34Codec = SelectionOf(settings.RealVideo_Decoder, RV34CodecChoices());
  Values.chkOverwrite = settings.OverwriteExistingFile;
}

void TSettingsWindowModel::SaveSettings() {
  // Edits start from a copy, so fields the window does not show keep their values, and the record
  // itself is untouched unless the store accepts the copy.
  TMyRegistryInfo saved = Settings;
  saved.CheckUpdate = Values.cbCheckUpdate;
  saved.VerNumDLL = Values.chkVerNum;
  saved.ThreadMode = Values.chkThreadMode;
  saved.ThreadCount = ThreadCountOf(Values.edtThreadCount);
  saved.LogLevel = ChoiceAt<converter::TLogLevel>(Values.grpLogLevel, LogLevelChoices());
  saved.ThreadPriority =
      ChoiceAt<platform::TConvertPriority>(Values.grpPriority, PriorityChoices());
  saved.RealVideo_Decoder = ChoiceAt<TRealVideoDecoder>(Values.grpRV34Codec, RV34CodecChoices());
  saved.OverwriteExistingFile = Values.chkOverwrite;
  // The record follows the store, so the two never disagree.
  QString error;
  // On failure Values keep the user's edits, so applying again retries them.
  if (Store.SaveSettings(saved, &error))
    Settings = saved;
  else
    View.ShowSaveError(error);
}

void TSettingsWindowModel::btnOKClick() {
  // The window closes even when saving failed; the reason has already gone to ShowSaveError.
  SaveSettings();
  View.CloseSettingsWindow();
}

void TSettingsWindowModel::btnCancelClick() {
  View.CloseSettingsWindow();
}

void TSettingsWindowModel::CheckForUPDBtnClick(TUpdateCheck::TEnded ended) {
  UpdateCheck.CheckForUpdate(TCheckMode::cmInteractive, std::move(ended));
}

} // namespace app
