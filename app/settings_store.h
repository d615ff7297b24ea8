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
//
// The store only ever reads and replaces a regular file in a folder of the
// user's own. A name that is (or links to) a device, a pipe or a folder is
// never opened, so it can neither hold the program at start-up nor be
// replaced by a text file; a folder another user owns or every user may
// write is not used. A file the user cannot write is read and used, and
// saving into it says it cannot.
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
  // Every value that is missing, is not of its type (letters where a number
  // belongs) or is out of its range (a thread count above kMaxThreadCount,
  // a log level past "All") gets its default in info and, when the file
  // can be written, in the file at once, so after a first start the file
  // holds all eleven values. When the store cannot be created, info is left
  // as it is; a settings name that is not a regular file, or a file too
  // large to be a settings file, gives the defaults and is left alone.
  // Returns a warning for the user in those cases, otherwise an empty text.
  QString LoadSettings(TMyRegistryInfo& info) const;

  // Writes the eight values the settings window edits (CheckUpdate,
  // VerNumDLL, ThreadMode, ThreadCount, LogLevel, ThreadPriority,
  // RealVideo_Decoder, OverwriteExistingFile); HelpURL, HomePage and Version
  // are never written. Returns false, with nothing written and the reason in
  // `error` when given, when the file does not exist, is not a regular
  // file, cannot be written or the write failed.
  bool SaveSettings(const TMyRegistryInfo& info, QString* error = nullptr) const;

  // Writes the desktop's remembered output choices (LastFormat,
  // LastChoices, OutputFolder) and nothing else; false as SaveSettings.
  bool SaveOutputChoices(const TMyRegistryInfo& info) const;

  // The stored Version text, read afresh; empty when the file or the value
  // is missing or not a text. Never creates anything.
  QString ReadVersion() const;

private:
  enum class TFileState { fsMissing, fsUsable, fsReadOnly, fsRefused, fsUnreachable };
  // Where the settings file stands; `why` says what is wrong with it.
  TFileState Examine(QString& why) const;
  // Writes the settings window's values, or the remembered output choices.
  bool SaveValues(const TMyRegistryInfo& info, bool outputChoices, QString* error) const;

  QString SettingsFile;
};

} // namespace app
