// The update check (see update_check.h).
#include "app/update_check.h"

#include "app/application_title.h"
#include "app/web_addresses.h"
#include "platform/program_folder.h"

#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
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

// The manager asks the system's settings (the proxy variables of the
// environment, the desktop's own settings) for each request.
class TSystemProxies final : public QNetworkProxyFactory {
public:
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    return systemProxyForQuery(query);
  }
};

} // namespace

QString CouldNotCheckMessage(const QUrl& updateFile, const QString& why) {
  return QString("Could not check for a newer version at %1: %2.").arg(updateFile.host(), why);
}

bool IsNewerVersion(const QString& remote, const QString& installed) {
  return remote.toUtf8() > installed.toUtf8();
}

TUpdateCheck::TUpdateCheck(const TSettingsStore& settings, TUpdateView& view, QUrl updateFile,
                           QString programFolder, std::chrono::milliseconds deadline)
    : Settings(settings), View(view), UpdateFile(std::move(updateFile)),
      ProgramFolder(std::move(programFolder)), Deadline(deadline) {
  Http.setProxyFactory(new TSystemProxies); // the manager owns it
}

TUpdateCheck::TUpdateCheck(const TSettingsStore& settings, TUpdateView& view)
    : TUpdateCheck(settings, view, UpdateFileUrl(DefaultUpdateServer()),
                   QString::fromStdString(platform::ProgramFolder())) {}

TUpdateCheck::~TUpdateCheck() = default;

void TUpdateCheck::CheckForUpdate(TCheckMode mode, TEnded ended) {
  if (ended)
    CheckWaiting.push_back(std::move(ended));
  if (mode == TCheckMode::cmInteractive && !Interactive) {
    Interactive = true;
    View.ShowNotice();
  }
  if (FChecking)
    return;
  FChecking = true;
  IsNewerVersionAvailable([this](const TUpdateAnswer& answer) { CheckAnswered(answer); });
}

void TUpdateCheck::CheckAnswered(const TUpdateAnswer& answer) {
  // The check is over before its dialogs: a click during the question
  // starts a new one.
  const bool interactive = Interactive;
  std::vector<TEnded> waiting = std::move(CheckWaiting);
  CheckWaiting.clear();
  FChecking = false;
  Interactive = false;

  if (interactive)
    View.CloseNotice();
  TUpdateOutcome outcome = TUpdateOutcome::uoKeepRunning;
  if (answer.Newer) {
    if (View.AskYesNo(NewerVersionQuestion, ApplicationTitle) && StartUpdater())
      outcome = TUpdateOutcome::uoEndProgram;
  } else if (interactive && answer.Failure.isEmpty()) {
    View.ShowMessage(UpToDateMessage, ApplicationTitle, TMessageIcon::miInformation);
  } else if (interactive) {
    View.ShowMessage(CouldNotCheckMessage(UpdateFile, answer.Failure), ApplicationTitle,
                     TMessageIcon::miWarning);
  }
  for (const TEnded& tell : waiting)
    tell(outcome);
}

void TUpdateCheck::IsNewerVersionAvailable(std::function<void(const TUpdateAnswer&)> answered) {
  Answering.push_back(std::move(answered));
  if (Download)
    return;
  const QString localFile = LocalUpdateFile();
  Download = std::make_unique<TUpdateDownload>(
      Http, UpdateFile, localFile, Deadline,
      [this, localFile](const TDownloadResult& result) { DownloadEnded(result, localFile); });
}

void TUpdateCheck::DownloadEnded(const TDownloadResult& result, const QString& localFile) {
  Download.reset();
  TUpdateAnswer answer;
  if (result.Succeeded)
    answer.Newer = IsNewerVersion(ReadPublishedVersion(localFile), ReadInstalledVersion());
  else
    answer.Failure = result.Failure;
  std::vector<std::function<void(const TUpdateAnswer&)>> answering = std::move(Answering);
  Answering.clear();
  for (const auto& tell : answering)
    tell(answer);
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
