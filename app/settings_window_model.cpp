// The settings window's model (see settings_window_model.h).
#include "app/settings_window_model.h"

#include <algorithm>

namespace app {
namespace {

// A stored index outside the choices (the file can be edited by hand)
// selects the nearest choice, so the window never shows an empty selection
// that a save would then store.
int Selection(int32_t stored, const QStringList& choices) {
  return std::clamp<int>(stored, 0, static_cast<int>(choices.size()) - 1);
}

int32_t ThreadCountOf(const QString& typed) {
  bool whole = false;
  const int count = typed.trimmed().toInt(&whole, 10);
  return whole ? count : 1;
}

} // namespace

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

TSettingsWindowModel::TSettingsWindowModel(TMyRegistryInfo& settings, const TSettingsStore& store,
                                           TUpdateCheck& updateCheck, TSettingsView& view)
    : Settings(settings), Store(store), UpdateCheck(updateCheck), View(view) {
  Values.cbCheckUpdate = settings.CheckUpdate;
  Values.chkVerNum = settings.VerNumDLL;
  Values.chkThreadMode = settings.ThreadMode;
  Values.edtThreadCount = QString::number(settings.ThreadCount);
  Values.grpLogLevel = Selection(settings.LogLevel, LogLevelChoices());
  Values.grpPriority = Selection(settings.ThreadPriority, PriorityChoices());
  Values.grpRV34Codec = Selection(settings.RealVideo_Decoder, RV34CodecChoices());
  Values.chkOverwrite = settings.OverwriteExistingFile;
}

void TSettingsWindowModel::SaveSettings() {
  TMyRegistryInfo saved = Settings;
  saved.CheckUpdate = Values.cbCheckUpdate;
  saved.VerNumDLL = Values.chkVerNum;
  saved.ThreadMode = Values.chkThreadMode;
  saved.ThreadCount = ThreadCountOf(Values.edtThreadCount);
  saved.LogLevel = Values.grpLogLevel;
  saved.ThreadPriority = Values.grpPriority;
  saved.RealVideo_Decoder = Values.grpRV34Codec;
  saved.OverwriteExistingFile = Values.chkOverwrite;
  // The record follows the store, so the two never disagree.
  QString error;
  if (Store.SaveSettings(saved, &error))
    Settings = saved;
  else
    View.ShowSaveError(error);
}

void TSettingsWindowModel::btnOKClick() {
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
