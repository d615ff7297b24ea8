// The update check (see update_check.h).
#include "app/update_check.h"

#include "app/application_title.h"
#include "app/update_download.h"
#include "app/web_addresses.h"
#include "platform/program_folder.h"

#include <QFileInfo>
#include <QNetworkProxy>
#include <QProcess>
#include <QSettings>

namespace app {
namespace {

// Key "Ver" of section "Version"; empty when it is missing or is not a
// plain text (a list, a serialised object).
QString ReadPublishedVersion(const QString& updateFile) {
  const QVariant version = QSettings(updateFile, QSettings::IniFormat).value("Version/Ver");
  return version.typeId() == QMetaType::QString ? version.toString() : QString();
}

} // namespace

bool IsNewerVersion(const QString& remote, const QString& installed) {
  return remote.toUtf8() > installed.toUtf8();
}

TUpdateCheck::TUpdateCheck(const TSettingsStore& settings, TUpdateView& view, QUrl updateFile,
                           QString programFolder)
    : Settings(settings), View(view), UpdateFile(std::move(updateFile)),
      ProgramFolder(std::move(programFolder)) {
  Http.setProxy(QNetworkProxy::NoProxy);
}

TUpdateCheck::TUpdateCheck(const TSettingsStore& settings, TUpdateView& view)
    : TUpdateCheck(settings, view, UpdateFileUrl(DefaultUpdateServer()),
                   QString::fromStdString(platform::ProgramFolder())) {}

TUpdateOutcome TUpdateCheck::CheckForUpdate(TCheckMode mode) {
  const bool interactive = mode == TCheckMode::cmInteractive;
  if (interactive)
    View.ShowNotice();
  const bool newer = IsNewerVersionAvailable();
  if (interactive)
    View.CloseNotice();
  if (!newer) {
    if (interactive)
      View.ShowMessage(UpToDateMessage, ApplicationTitle, TMessageIcon::miInformation);
    return TUpdateOutcome::uoKeepRunning;
  }
  if (!View.AskYesNo(NewerVersionQuestion, ApplicationTitle))
    return TUpdateOutcome::uoKeepRunning;
  return StartUpdater() ? TUpdateOutcome::uoEndProgram : TUpdateOutcome::uoKeepRunning;
}

bool TUpdateCheck::IsNewerVersionAvailable() {
  const QString localFile = LocalUpdateFile();
  if (!DownloadFile(UpdateFile, localFile))
    return false;
  return IsNewerVersion(ReadPublishedVersion(localFile), ReadInstalledVersion());
}

bool TUpdateCheck::DownloadFile(const QUrl& url, const QString& localFile) {
  return DownloadUpdateFile(Http, url, localFile);
}

QString TUpdateCheck::ReadInstalledVersion() const {
  return Settings.ReadVersion();
}

QString TUpdateCheck::LocalUpdateFile() const {
  bool fellBack = false;
  return QString::fromStdString(platform::WritableFolder(ProgramFolder.toStdString(), fellBack)) +
         UpdateFileName;
}

// Started on its own (it outlives this program, which ends now), with no
// arguments, in this program's working folder.
bool TUpdateCheck::StartUpdater() {
  const QString updater = ProgramFolder + UpdaterName;
  QString reason;
  // A bare name would be looked up on the search path: only the program
  // folder's own updater is started.
  if (!QFileInfo(updater).isAbsolute() || !QFileInfo::exists(updater)) {
    reason = "the file does not exist";
  } else {
    QProcess process;
    process.setProgram(updater);
    if (process.startDetached())
      return true;
    reason = process.errorString();
  }
  View.ShowMessage(QString("Could not start the updater '%1': %2.").arg(updater, reason),
                   ApplicationTitle, TMessageIcon::miWarning);
  return false;
}

} // namespace app
