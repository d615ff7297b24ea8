/*
 * Tests the update check, which downloads an update file from a server, keeps a local copy, and
 * compares the file's version with the installed version read from the settings file. In
 * interactive mode it shows a notice and an answer through a recording view, and when the user
 * agrees it can start the updater. Answers arrive through callbacks, so the Ask and RunCheck
 * helpers pump Qt events until one arrives. Before each test, the fixture creates the program
 * folder and a settings file holding version 2010.1.2. The tests then cover version ordering,
 * request headers, redirects, proxies, non-blocking behaviour, joined checks, failure reasons,
 * starting the updater, and the fallback location for the copy.
 */
#include "app/update_check.h"
#include "app/web_addresses.h"
#include "tests/app/local_http_server.h"
#include "tests/app/qt_test_application.h"
#include "tests/app/recording_update_view.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace {

using app::TCheckMode;
using app::TUpdateAnswer;
using app::TUpdateOutcome;
using apptest::RunEventsUntil;
using apptest::HttpResponse;
using testsupport::TTempDir;

// The path the check requests under the server address; tests serve the update file here.
const QString UpdatePath = "/products/multimedia/kelvaro-video-converter/update/Update.ini";
// Expected recording-view lines: the dialog kind, its text, then the caption after " | ".
const std::string UpToDate = "information: There are no updates available at this time.\rYour "
                             "Kelvaro Video Converter is up-to-date. | Kelvaro Video Converter";
const std::string CouldNotCheck = "warning: Could not check for a newer version at 127.0.0.1: ";
const std::string Question =
    "question: A newer version of Kelvaro Video Converter is available, Larkspur will shut down "
    "to install the newer version.\rWould you like to update now? | Kelvaro Video Converter";

// For example, UpdateFile("2010.1.3") gives "[Version]\nVer=2010.1.3\n", the layout the check
// reads.
QByteArray UpdateFile(const char* version) {
  return QByteArray("[Version]\nVer=") + version + "\n";
}

// The check's answer, once the exchange has ended.
TUpdateAnswer Ask(app::TUpdateCheck& check) {
  std::optional<TUpdateAnswer> answer;
  check.IsNewerVersionAvailable([&answer](const TUpdateAnswer& given) { answer = given; });
  // If the callback never fires, the failure is recorded and a default answer is returned, so the
  // test goes on instead of throwing on an empty optional.
  EXPECT_TRUE(RunEventsUntil([&] { return answer.has_value(); })) << "the download hung";
  return answer.value_or(TUpdateAnswer{});
}

// The whole check, once it has ended with its dialogs.
TUpdateOutcome RunCheck(app::TUpdateCheck& check, TCheckMode mode) {
  std::optional<TUpdateOutcome> outcome;
  check.CheckForUpdate(mode, [&outcome](TUpdateOutcome given) { outcome = given; });
  EXPECT_TRUE(RunEventsUntil([&] { return outcome.has_value(); })) << "the check hung";
  // uoKeepRunning is used as the fallback when the check hung.
  return outcome.value_or(TUpdateOutcome::uoKeepRunning);
}

std::vector<std::string> FolderContent(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Sorting makes the comparisons independent of the directory's iteration order.
  std::sort(names.begin(), names.end());
  return names;
}

// A program folder, a settings store holding the installed version, a local
// update server and the check between them.
class UpdateCheck : public ::testing::Test {
protected:
  UpdateCheck() {
    std::filesystem::create_directory(ProgramFolder);
    InstallVersion("2010.1.2");
  }

  // nullopt leaves no settings file at all, whereas an empty string writes "Version=" with no
  // value.
  void InstallVersion(std::optional<std::string> version) {
    // The old file is removed first so that a case without a version never sees the previous
    // case's value.
    std::filesystem::remove(SettingsFile.toStdString());
    if (version)
      testsupport::WriteTextFile(SettingsFile.toStdString(),
                                 "[General]\nVersion=" + *version + "\n");
  }

  void Publish(const char* version) {
    Server.Serve(UpdatePath, HttpResponse(200, UpdateFile(version)));
  }

  // A stand-in updater that reports through a named pipe that it ran and
  // with how many arguments.
  std::string InstallUpdater() {
    const std::string pipe = Dir.File("updater-ran");
    // mkfifo fails on an existing path, which is why the Yes test deletes the pipe before each
    // round.
    EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string updater = ProgramFolder + "lkUpdate";
    // The script writes its argument count ($#) into the pipe, which lets the reader see both that
    // it ran and how it was called.
    testsupport::WriteTextFile(updater,
                               "#!/bin/sh\necho \"ran with $# arguments\" > '" + pipe + "'\n");
    // owner_all includes execute permission, so the check can start the script.
    std::filesystem::permissions(updater, std::filesystem::perms::owner_all);
    return pipe;
  }

  const bool QtReady = (apptest::EnsureQtApplication(), true); // before the check is made
  const TTempDir Dir;
  // The trailing slash matters because file names are appended directly to this folder path.
  const std::string ProgramFolder = Dir.File("program") + "/";
  const QString SettingsFile = QString::fromStdString(Dir.File("settings.conf"));
  const app::TSettingsStore Store{SettingsFile};
  apptest::TRecordingUpdateView View;
  apptest::TLocalHttpServer Server;
  app::TUpdateCheck Check{Store, View, app::UpdateFileUrl(Server.Url()),
                          QString::fromStdString(ProgramFolder)};
};

TEST(UpdateVersionOrder, ComparesTextsByteByByte) {
  struct TCase {
    const char* Remote;
    const char* Installed;
    bool Newer;
  };
  // Versions compare as raw text, not as numbers. "2010.1.10" is not newer than "2010.1.2" because
  // '1' sorts below '2' at the first difference. A text that extends an equal prefix is newer,
  // lowercase 'b' sorts above 'B', and any non-empty text beats an empty one.
  const TCase cases[] = {
      {"2010.1.3", "2010.1.2", true},
      {"2010.1.10", "2010.1.2", false},
      {"2010.1.2", "2010.1.2", false},
      {"2010.1.2", "", true},
      {"", "", false},
      {"", "2010.1.2", false},
      {"2010.1.2a", "2010.1.2", true},
      {"2010.1.2", "2010.1.2a", false},
      {"2010.1.2b", "2010.1.2B", true},
      {"2011", "2010.9.9", true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(app::IsNewerVersion(c.Remote, c.Installed), c.Newer)
        << c.Remote << " against " << c.Installed;
}

TEST_F(UpdateCheck, PublishedVersionAgainstInstalledVersion) {
  struct TCase {
    QByteArray Published;
    std::optional<std::string> Installed; // nullopt: no settings store at all
    bool Newer;
  };
  // Only Ver under a [Version] section counts; a Ver before any section or a differently named key
  // gives false. A later [Version] section is still found after another section, a missing store
  // acts like an empty installed version, and a value containing a comma does not count as newer.
  const TCase cases[] = {
      {UpdateFile("2010.1.3"), "2010.1.2", true},
      {UpdateFile("2010.1.10"), "2010.1.2", false},
      {UpdateFile("2010.1.2"), "2010.1.2", false},
      {UpdateFile("2010.1.0"), "", true},
      {UpdateFile("2010.1.0"), std::nullopt, true},
      {"Ver=2099.1.1\n", "2010.1.2", false},
      {"[Version]\nVersion=2099.1.1\n", "2010.1.2", false},
      {"[Version]\n", std::nullopt, false},
      {"[Other]\nVer=2099.1.1\n[Version]\nVer=2010.1.3\n", "2010.1.2", true},
      {"[Version]\nVer=2099, 1\n", "2010.1.2", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Published.toStdString() + " against " + c.Installed.value_or("(no store)"));
    Server.Serve(UpdatePath, HttpResponse(200, c.Published));
    InstallVersion(c.Installed);
    const TUpdateAnswer answer = Ask(Check);
    // An empty Failure means the download succeeded, even when the file holds no usable version.
    EXPECT_EQ(answer.Failure.toStdString(), "");
    EXPECT_EQ(answer.Newer, c.Newer);
    // The local copy stays in the program folder, and nothing else is left.
    EXPECT_EQ(FolderContent(ProgramFolder), std::vector<std::string>{"Update.ini"});
    QFile copy(QString::fromStdString(ProgramFolder + "Update.ini"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy holds exactly the bytes served.
    EXPECT_EQ(copy.readAll(), c.Published);
  }
}

TEST_F(UpdateCheck, AsksTheServerWithItsRequestSettings) {
  Publish("2010.1.2");
  ASSERT_FALSE(Ask(Check).Newer);
  ASSERT_EQ(Server.RequestHeads().size(), 1u);
  const QByteArray head = Server.RequestHeads()[0];
  // A plain GET with no Range header, so the whole file is fetched every time.
  EXPECT_TRUE(head.startsWith("GET " + UpdatePath.toLatin1() + " HTTP/1.1\r\n")) << head.data();
  EXPECT_TRUE(head.contains("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"))
      << head.data();
  EXPECT_TRUE(head.contains("\r\nAccept: text/html, */*\r\n")) << head.data();
  EXPECT_FALSE(head.contains("\r\nRange:")) << head.data();
}

TEST_F(UpdateCheck, FollowsARedirect) {
  // The redirect points to another path on the same server, which serves a newer version.
  Server.Serve(UpdatePath, HttpResponse(302, "", "Location: /moved/Update.ini\r\n"));
  Server.Serve("/moved/Update.ini", HttpResponse(200, UpdateFile("2010.1.3")));
  EXPECT_TRUE(Ask(Check).Newer);
}

// With a proxy set in the environment the request goes through it.
TEST_F(UpdateCheck, AsksThroughTheSystemProxy) {
  apptest::TLocalHttpServer proxy;
  // Hosts under .invalid never resolve, so this request can only succeed through the proxy, which
  // sees the full address in its request line.
  const QUrl updateFile("http://updates.kelvaro.invalid" + UpdatePath);
  proxy.Serve(updateFile.toString(), HttpResponse(200, UpdateFile("2010.1.3")));
  const testsupport::TScopedEnv viaProxy("http_proxy", proxy.Url().toString().toStdString());
  // The check is built after the variable is set, and within the variable's scope.
  app::TUpdateCheck check(Store, View, updateFile, QString::fromStdString(ProgramFolder));
  const TUpdateAnswer answer = Ask(check);
  EXPECT_EQ(answer.Failure.toStdString(), "");
  EXPECT_TRUE(answer.Newer);
  ASSERT_EQ(proxy.RequestHeads().size(), 1u);
  EXPECT_TRUE(proxy.RequestHeads()[0].startsWith("GET " + updateFile.toEncoded() + " HTTP/1.1"));
}

// The check starts the exchange and returns; nothing is shown until the
// server has answered, and a check abandoned meanwhile says nothing.
TEST_F(UpdateCheck, NeverWaitsForTheServer) {
  // A byte a second of an answer that would take an hour.
  Server.Serve(UpdatePath, HttpResponse(200, "[Version]\n" + QByteArray(3600, ';')));
  Server.Trickle(1000);
  bool ended = false;
  {
    // The deadline is two hours, so only destroying the check can end the exchange within the
    // test.
    app::TUpdateCheck check(Store, View, app::UpdateFileUrl(Server.Url()),
                            QString::fromStdString(ProgramFolder), std::chrono::hours(2));
    check.CheckForUpdate(TCheckMode::cmSilent, [&ended](TUpdateOutcome) { ended = true; });
    // CheckForUpdate returns while the exchange is still running, and Checking stays true even
    // after the request has arrived.
    EXPECT_TRUE(check.Checking());
    ASSERT_TRUE(RunEventsUntil([&] { return Server.RequestHeads().size() == 1; }));
    EXPECT_TRUE(check.Checking());
  }
  // After the check is destroyed, events are pumped for 200 ms so that any late callback or dialog
  // would surface; none may appear.
  RunEventsUntil([] { return false; }, std::chrono::milliseconds(200)); // late events, if any
  EXPECT_FALSE(ended);
  EXPECT_EQ(View.Calls, std::vector<std::string>{});
  EXPECT_EQ(FolderContent(ProgramFolder), std::vector<std::string>{});
}

// A manual check while the silent one runs shares its exchange and shows
// its notice and answer; both callers learn the outcome.
TEST_F(UpdateCheck, ASecondCheckJoinsTheRunningOne) {
  Publish("2010.1.2");
  std::vector<TUpdateOutcome> outcomes;
  // The second call comes while the first is still running, so it joins that exchange instead of
  // sending another request.
  Check.CheckForUpdate(TCheckMode::cmSilent, [&](TUpdateOutcome o) { outcomes.push_back(o); });
  Check.CheckForUpdate(TCheckMode::cmInteractive,
                       [&](TUpdateOutcome o) { outcomes.push_back(o); });
  ASSERT_TRUE(RunEventsUntil([&] { return outcomes.size() == 2; }));
  EXPECT_EQ(outcomes, std::vector<TUpdateOutcome>(2, TUpdateOutcome::uoKeepRunning));
  EXPECT_EQ(Server.RequestHeads().size(), 1u);
  EXPECT_EQ(View.Calls, (std::vector<std::string>{"notice shown", "notice closed", UpToDate}));
  // Checking is false again once both callbacks have run.
  EXPECT_FALSE(Check.Checking());
}

// Every failure to fetch the update file counts as no newer version, with
// the reason in a few words. A refused or failed download leaves no file
// behind.
TEST_F(UpdateCheck, FailedDownloadSaysWhy) {
  struct TCase {
    const char* Name;
    std::function<QUrl(apptest::TLocalHttpServer&)> Prepare; // gives the server to ask
    std::string Why;
    // Each case uses the program's own overall deadline unless it sets one; only the last case
    // shortens it to 1 s.
    std::chrono::milliseconds Deadline = app::UpdateDeadline;
  };
  // This body is 22 bytes plus 70 KiB, which exceeds the 64 KiB limit.
  const QByteArray overLong = "[Version]\nVer=2099.1.1\n" + QByteArray(70 * 1024, ';');
  const TCase cases[] = {
      {"not found", [](auto& s) { return s.Url(); }, "the server answered 404 Status"},
      {"server error",
       [](auto& s) {
         s.Serve(UpdatePath, HttpResponse(500, UpdateFile("2099.1.1")));
         return s.Url();
       },
       "the server answered 500 Status"},
      {"connection refused",
       [](auto&) {
         // A port is bound and then released so that nothing is listening there, which makes the
         // connection be refused.
         QTcpServer closed;
         closed.listen(QHostAddress::LocalHost, 0);
         const quint16 port = closed.serverPort();
         closed.close();
         return QUrl(QString("http://127.0.0.1:%1").arg(port));
       },
       "Connection refused"},
      {"over-long body with its length",
       [&](auto& s) {
         s.Serve(UpdatePath, HttpResponse(200, overLong));
         return s.Url();
       },
       "the update file is larger than 64 KiB"},
      {"over-long body without a length",
       [&](auto& s) {
         // The same limit applies whether or not the body's length is announced in advance.
         s.Serve(UpdatePath, HttpResponse(200, overLong, {}, false));
         return s.Url();
       },
       "the update file is larger than 64 KiB"},
      {"endless redirects",
       [](auto& s) {
         // The redirect points back to its own path, so it loops until the redirect limit ends it.
         s.Serve(UpdatePath, HttpResponse(302, "", "Location: " + UpdatePath.toLatin1() + "\r\n"));
         return s.Url();
       },
       "Too many redirects"},
      {"never answers",
       [](auto& s) {
         s.NeverAnswer();
         return s.Url();
       },
       "the server sent nothing for 5 s"},
      {"answers too slowly as a whole",
       [](auto& s) {
         s.Serve(UpdatePath, HttpResponse(200, UpdateFile("2099.1.1")));
         // Each byte arrives within the read time-out, so only the 1 s overall deadline can end
         // this case.
         s.Trickle(200); // every wait well within the read time-out
         return s.Url();
       },
       "no complete answer within 1 s", std::chrono::milliseconds(1000)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets its own server and check, so no served path or state carries over between
    // cases.
    apptest::TLocalHttpServer server;
    app::TUpdateCheck check(Store, View, app::UpdateFileUrl(c.Prepare(server)),
                            QString::fromStdString(ProgramFolder), c.Deadline);
    const TUpdateAnswer answer = Ask(check);
    EXPECT_FALSE(answer.Newer);
    EXPECT_EQ(answer.Failure.toStdString(), c.Why);
    EXPECT_EQ(FolderContent(ProgramFolder), std::vector<std::string>{});
  }
}

// A manual check says the server could not be asked and why; the silent
// check says nothing.
TEST_F(UpdateCheck, FailureIsShownOnlyToTheUserWhoAsked) {
  // Nothing is served, so both modes meet a 404.
  for (const TCheckMode mode : {TCheckMode::cmInteractive, TCheckMode::cmSilent}) {
    const bool interactive = mode == TCheckMode::cmInteractive;
    SCOPED_TRACE(interactive ? "interactive" : "silent");
    View.Calls.clear();
    EXPECT_EQ(RunCheck(Check, mode), TUpdateOutcome::uoKeepRunning);
    const std::vector<std::string> expected = {
        "notice shown", "notice closed",
        CouldNotCheck + "the server answered 404 Status. | Kelvaro Video Converter"};
    EXPECT_EQ(View.Calls, interactive ? expected : std::vector<std::string>{});
  }
}

TEST_F(UpdateCheck, FailedDownloadKeepsThePreviousCopy) {
  const std::string copy = ProgramFolder + "Update.ini";
  testsupport::WriteTextFile(copy, "[Version]\nVer=2010.1.2\n");
  // A 65 KiB body exceeds the limit, and the failed download must not replace the existing copy.
  Server.Serve(UpdatePath, HttpResponse(200, QByteArray(65 * 1024, 'x')));
  EXPECT_FALSE(Ask(Check).Newer);
  EXPECT_EQ(FolderContent(ProgramFolder), std::vector<std::string>{"Update.ini"});
  QFile kept(QString::fromStdString(copy));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "[Version]\nVer=2010.1.2\n");
}

TEST_F(UpdateCheck, YesStartsTheUpdaterAndEndsTheProgram) {
  for (const TCheckMode mode : {TCheckMode::cmInteractive, TCheckMode::cmSilent}) {
    const bool interactive = mode == TCheckMode::cmInteractive;
    SCOPED_TRACE(interactive ? "interactive" : "silent");
    // The folder and pipe are reset each round because mkfifo fails on an existing path and a
    // leftover Update.ini would remain.
    std::filesystem::remove_all(ProgramFolder);
    std::filesystem::create_directory(ProgramFolder);
    std::filesystem::remove(Dir.File("updater-ran"));
    const std::string pipe = InstallUpdater();
    // Opening the read end non-blocking succeeds without a writer; a blocking open would hang
    // until the updater opened the pipe for writing.
    const int ran = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(ran, 0);
    Publish("2010.1.3");
    View.Calls.clear();
    View.AnswerYes = true;

    // Saying Yes ends the program in both modes; the silent mode skips the notice but still asks
    // the question when a newer version exists.
    EXPECT_EQ(RunCheck(Check, mode), TUpdateOutcome::uoEndProgram);

    const std::vector<std::string> expected =
        interactive ? std::vector<std::string>{"notice shown", "notice closed", Question}
                    : std::vector<std::string>{Question};
    EXPECT_EQ(View.Calls, expected);
    pollfd wait{ran, POLLIN, 0};
    // Waits up to 30 s for the script's write to reach the pipe.
    ASSERT_EQ(poll(&wait, 1, 30000), 1) << "the updater did not run";
    char said[64] = {};
    EXPECT_GT(read(ran, said, sizeof said - 1), 0);
    EXPECT_STREQ(said, "ran with 0 arguments\n");
    close(ran);
  }
}

TEST_F(UpdateCheck, NoLeavesTheProgramRunning) {
  Publish("2010.1.3");
  View.AnswerYes = false;
  EXPECT_EQ(RunCheck(Check, TCheckMode::cmInteractive), TUpdateOutcome::uoKeepRunning);
  EXPECT_EQ(View.Calls, (std::vector<std::string>{"notice shown", "notice closed", Question}));
}

TEST_F(UpdateCheck, UpdaterThatCannotStartIsReportedAndTheProgramGoesOn) {
  struct TCase {
    const char* Name;
    std::function<void(const std::string&)> Install;
    std::string Reason;
  };
  const TCase cases[] = {
      {"missing", [](const std::string&) {}, "the file does not exist"},
      {"not executable",
       [](const std::string& updater) { testsupport::WriteTextFile(updater, "#!/bin/sh\n"); },
       "execv: Permission denied"},
  };
  Publish("2010.1.3");
  View.AnswerYes = true;
  const std::string updater = ProgramFolder + "lkUpdate";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Install(updater);
    View.Calls.clear();
    // Starting the updater failed, so the program keeps running, and the warning shows the
    // updater's path and the reason.
    EXPECT_EQ(RunCheck(Check, TCheckMode::cmSilent), TUpdateOutcome::uoKeepRunning);
    EXPECT_EQ(View.Calls, (std::vector<std::string>{
                              Question, "warning: Could not start the updater '" + updater +
                                            "': " + c.Reason + ". | Kelvaro Video Converter"}));
  }
}

TEST_F(UpdateCheck, LocalCopyGoesToTheDataFolderWhenTheProgramFolderIsNotWritable) {
  // A plain file has nothing under it, so the program folder below it can never be created or
  // written.
  testsupport::WriteTextFile(Dir.File("plain-file"), "x");
  // XDG_DATA_HOME points the data folder into the temporary folder, and the copy goes to the
  // program's own subfolder there.
  const testsupport::TScopedEnv data("XDG_DATA_HOME", Dir.File("data"));
  // A folder under a plain file cannot be written to, even by the superuser.
  app::TUpdateCheck check(Store, View, app::UpdateFileUrl(Server.Url()),
                          QString::fromStdString(Dir.File("plain-file") + "/program/"));
  Publish("2010.1.3");
  // LocalUpdateFile already reports the fallback location before any download starts.
  EXPECT_EQ(check.LocalUpdateFile().toStdString(),
            Dir.File("data") + "/kelvaro-video-converter/Update.ini");
  EXPECT_TRUE(Ask(check).Newer);
  EXPECT_TRUE(std::filesystem::is_regular_file(check.LocalUpdateFile().toStdString()));
}

} // namespace
