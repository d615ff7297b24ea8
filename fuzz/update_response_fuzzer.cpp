// The update server's answer: whatever bytes come back for the update
// check's request (status line, headers, body; chunked, compressed,
// redirecting or cut short) end in an answer, newer or not or a failure with
// its reason, never in a crash, a hang or a file left behind. The bytes are
// sent by a server on 127.0.0.1; every other address goes to a proxy that
// refuses, so a redirect never leaves the machine.
#include "app/settings_store.h"
#include "app/update_check.h"
#include "app/web_addresses.h"
#include "tests/app/local_http_server.h"
#include "tests/app/qt_test_application.h"
#include "tests/app/recording_update_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>

namespace {

const QString UpdatePath = "/products/multimedia/kelvaro-video-converter/update/Update.ini";

// The local copy is saved with a flush to disk on every run: in memory
// where the machine has such a folder, the runs stay bound by the CPU.
QString WorkFolderPattern() {
  const QString memory = "/dev/shm";
  return (QFileInfo(memory).isDir() && QFileInfo(memory).isWritable() ? memory : QDir::tempPath()) +
         "/kvfuzz-XXXXXX";
}

struct TUpdateWorld {
  TUpdateWorld() {
    QDir().mkpath(ProgramFolder);
    QFile settings(Dir.filePath("settings.conf"));
    if (!settings.open(QIODevice::WriteOnly) || settings.write("[General]\nVersion=2010.1.2\n") < 0)
      std::abort();
  }

  QTemporaryDir Dir{WorkFolderPattern()};
  const QString ProgramFolder = Dir.filePath("program") + "/";
  const app::TSettingsStore Store{Dir.filePath("settings.conf")};
  apptest::TRecordingUpdateView View;
  apptest::TLocalHttpServer Server;
  app::TUpdateCheck Check{Store, View, app::UpdateFileUrl(Server.Url()), ProgramFolder,
                          std::chrono::seconds(3)};
};

TUpdateWorld& World() {
  static TUpdateWorld world; // made after the application, gone before it
  return world;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  setenv("https_proxy", "http://127.0.0.1:1", 1);
  setenv("no_proxy", "127.0.0.1", 1);
  apptest::EnsureQtApplication();
  World();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TUpdateWorld& world = World();
  world.Server.Serve(UpdatePath,
                     QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  std::optional<app::TUpdateAnswer> answer;
  world.Check.IsNewerVersionAvailable([&answer](const app::TUpdateAnswer& given) { answer = given; });
  // The check's own deadline is 3 s; an answer that never comes is a hang.
  if (!apptest::RunEventsUntil([&] { return answer.has_value(); }, std::chrono::seconds(20)))
    std::abort();
  // What the exchange left for deletion goes now, so that each run frees
  // what it allocated (a run that does not is checked for leaks, slowly).
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (answer->Newer && !answer->Failure.isEmpty())
    std::abort();
  // Only the local copy may stay, never a temporary file, and never one
  // larger than an update file may be.
  const QStringList left = QDir(world.ProgramFolder).entryList(QDir::Files | QDir::Hidden);
  if (left.size() > 1 || (left.size() == 1 && left[0] != "Update.ini"))
    std::abort();
  if (QFile(world.ProgramFolder + "Update.ini").size() > app::UpdateFileMaxBytes)
    std::abort();
  return 0;
}
