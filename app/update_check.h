// The update check: downloads the update file from the product's update
// server, compares the version written in it with the installed version,
// and, when the published one is newer, offers to start the updater and end
// the program. It runs silently at start-up when the CheckUpdate setting is
// on, and on request from the main window and the settings window.
//
// The check never blocks its caller: it starts the download and returns,
// and its dialogs come from the event loop once the answer is known (each
// wait for data ends after 5 s, the whole exchange after 20 s). It is made
// after the Qt application object and runs on that application's thread.
// The system's proxy settings are honoured.
#pragma once

#include "app/settings_store.h"
#include "app/update_download.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace app {

inline constexpr char NewerVersionQuestion[] =
    "A newer version of Kelvaro Video Converter is available, Larkspur will shut down to install "
    "the newer version.\rWould you like to update now?";
inline constexpr char UpToDateMessage[] =
    "There are no updates available at this time.\rYour Kelvaro Video Converter is up-to-date.";

// The updater, a program of its own in the program folder, started with no
// arguments.
inline constexpr char UpdaterName[] = "lkUpdate";
// The local copy of the update file.
inline constexpr char UpdateFileName[] = "Update.ini";

enum class TMessageIcon { miInformation, miWarning };

// The dialogs of the check; the desktop program shows them as windows, the
// tests answer them. All calls come from the thread that runs the check. A
// "\r" in a text is a line break.
class TUpdateView {
public:
  virtual ~TUpdateView() = default;
  // The notice of an interactive check, "Live Update": a window of 349 x 80
  // with a fixed dialog border, always on top, centred on the screen and
  // showing its picture, shown without waiting while the check runs.
  virtual void ShowNotice() = 0;
  // Takes the notice away; called only after ShowNotice.
  virtual void CloseNotice() = 0;
  // A modal message box with the information icon and Yes and No buttons;
  // true when the user answered Yes.
  virtual bool AskYesNo(const QString& text, const QString& caption) = 0;
  // A modal message box with the given icon and an OK button.
  virtual void ShowMessage(const QString& text, const QString& caption, TMessageIcon icon) = 0;
};

enum class TCheckMode { cmSilent, cmInteractive };

// What the caller does after a check: go on, or end the program at once
// (the updater is running and replaces the program; the closing steps of
// the main window, such as writing the conversion log, are skipped).
enum class TUpdateOutcome { uoKeepRunning, uoEndProgram };

// What a manual check says when the update server could not be asked;
// `why` is the download's failure in a few words.
QString CouldNotCheckMessage(const QUrl& updateFile, const QString& why);

// The answer of the update server: Failure says why it could not be asked
// (empty when it answered), Newer whether it publishes a newer version.
struct TUpdateAnswer {
  bool Newer = false;
  QString Failure;
};

// Published version against installed version: true only when remote sorts
// after installed byte by byte (a text that is a prefix of the other sorts
// first). Versions are compared as texts, not as numbers: "2010.1.10" is
// not newer than "2010.1.2".
bool IsNewerVersion(const QString& remote, const QString& installed);

class TUpdateCheck {
public:
  // settings: where the installed version is read (borrowed, must outlive
  // the check, as must view). updateFile: the update file's address, by
  // default on the server chosen when the program was built.
  // programFolder: where the updater lies and, when it is writable, where
  // the local copy of the update file goes (otherwise the per-user data
  // folder), with its trailing separator; by default the folder of the
  // running program. deadline: how long the whole exchange may take.
  TUpdateCheck(const TSettingsStore& settings, TUpdateView& view, QUrl updateFile,
               QString programFolder, std::chrono::milliseconds deadline = UpdateDeadline);
  TUpdateCheck(const TSettingsStore& settings, TUpdateView& view);
  // A check still going is abandoned without a word.
  ~TUpdateCheck();

  using TEnded = std::function<void(TUpdateOutcome)>;

  // Starts the whole check with its dialogs and returns at once; `ended`
  // (may be empty) is told the outcome from the event loop. An interactive
  // check shows the notice while it runs; when there is nothing newer it
  // says the program is up to date, when the server could not be asked it
  // says so and why. A silent check shows nothing then. When a newer version
  // is published both ask whether to update; on Yes the updater is started.
  // An updater that is missing or cannot be started is reported in a
  // message and the program goes on. Asked again while a check runs, the
  // running one answers both (and shows its notice and messages from then
  // on when the second is interactive).
  void CheckForUpdate(TCheckMode mode, TEnded ended = {});
  bool Checking() const { return FChecking; }

  // Downloads the update file and compares its version (key "Ver" of
  // section "Version", nothing else of it is used) with the installed one;
  // `answered` is told from the event loop. Asked while a download runs,
  // that download answers both.
  void IsNewerVersionAvailable(std::function<void(const TUpdateAnswer&)> answered);

  // The stored Version setting, read afresh; empty when there is none.
  QString ReadInstalledVersion() const;

  // Where the local copy of the update file goes.
  QString LocalUpdateFile() const;

private:
  void CheckAnswered(const TUpdateAnswer& answer);
  void DownloadEnded(const TDownloadResult& result, const QString& localFile);
  bool StartUpdater();

  const TSettingsStore& Settings;
  TUpdateView& View;
  const QUrl UpdateFile;
  const QString ProgramFolder;
  const std::chrono::milliseconds Deadline;
  QNetworkAccessManager Http;
  // All on the application's thread.
  std::unique_ptr<TUpdateDownload> Download; // the one running, if any
  std::vector<std::function<void(const TUpdateAnswer&)>> Answering; // waiting for Download
  bool FChecking = false;
  bool Interactive = false;         // of the running check: its notice is shown
  std::vector<TEnded> CheckWaiting; // told the running check's outcome
};

} // namespace app
