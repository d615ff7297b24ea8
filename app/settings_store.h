// The settings store: one per-user settings file holding the values of
// TMyRegistryInfo under their own names (Booleans and integers as whole
// numbers, 0 false and any other number true; texts as texts). Nothing else
// in the program touches this file.
//
// Saving is atomic (the file is written beside itself and renamed into
// place, so a crash mid-save leaves the previous file) and serialised
// between running programs by a lock file; a save merges the values it
// writes into the file as it is on disk at that moment, so two programs
// never lose each other's values or corrupt the file.
#pragma once

#include "app/settings_record.h"

#include <QString>

namespace app {

class TSettingsStore {
public:
  // The current user's store: "settings.conf" in the product's folder of
  // $XDG_CONFIG_HOME (default ~/.config).
  TSettingsStore();
  // A store in the given file (its folder is created when it is missing).
  explicit TSettingsStore(QString filePath);

  const QString& FilePath() const { return SettingsFile; }

  // Fills info from the store, creating the folder and file when missing.
  // Every value that is missing, or is not of its type (letters where a
  // number belongs), gets its default in info and in the file at once, so
  // after a first start the file holds all eleven values. When the store
  // cannot be created or opened for writing, info is left as it is.
  void LoadSettings(TMyRegistryInfo& info) const;

  // Writes the eight values the settings window edits (CheckUpdate,
  // VerNumDLL, ThreadMode, ThreadCount, LogLevel, ThreadPriority,
  // RealVideo_Decoder, OverwriteExistingFile); HelpURL, HomePage and Version
  // are never written. Returns false, with nothing written, when the file
  // does not exist, cannot be opened for writing or the write failed.
  bool SaveSettings(const TMyRegistryInfo& info) const;

  // The stored Version text, read afresh; empty when the file or the value
  // is missing or not a text. Never creates anything.
  QString ReadVersion() const;

private:
  enum class TOpenMode { omCreate, omExisting };
  bool OpenForWriting(TOpenMode mode) const;

  QString SettingsFile;
};

} // namespace app
