#include "app/web_addresses.h"
#include "tests/app/local_http_server.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/splash_window.h"
#include "ui/start_up.h"

namespace {

using namespace std::chrono_literals;

const QString UpdatePath = "/products/multimedia/kelvaro-video-converter/update/Update.ini";

// The start-up over a local update server, the silent check on.
class StartUpTest : public uitest::MainWindowTest {
protected:
  StartUpTest() { Settings.CheckUpdate = true; }

  bool MainWindowShown(const ui::TStartUp& startUp) {
    return QTest::qWaitFor(
        [&] { return startUp.MainWindow() != nullptr && startUp.MainWindow()->isVisible(); },
        uitest::kHungRunMs);
  }

  apptest::TLocalHttpServer Server;
  // The whole exchange may take as long as a test can last.
  app::TUpdateCheck Check{Store, UpdateView, app::UpdateFileUrl(Server.Url()),
                          QString::fromStdString(Dir.File("program/")), 2h};
  ui::TProgramContext CheckingContext{Dialogs, MainThread, Settings,
                                      Store,   Check,      Dir.File("program/")};
};

// A server that keeps the check waiting does not keep the main window: it
// shows when the splash's time is up, the check still going behind it (the
// server sends a byte a second of an answer that would take an hour).
TEST_F(StartUpTest, MainWindowNeverWaitsForTheSilentCheck) {
  Server.Serve(UpdatePath, apptest::HttpResponse(200, "[Version]\n" + QByteArray(3600, ';')));
  Server.Trickle(1000);
  ui::TStartUp startUp(CheckingContext, 300ms);
  startUp.Begin();
  ASSERT_NE(startUp.Splash(), nullptr);
  EXPECT_EQ(startUp.MainWindow(), nullptr);

  ASSERT_TRUE(MainWindowShown(startUp));
  EXPECT_TRUE(Check.Checking());
  EXPECT_EQ(startUp.Splash(), nullptr);
  EXPECT_TRUE(Dialogs.Messages.empty());
}

// A check that ends before the splash's time ends the splash; a newer
// version is offered, and answered No the program goes on.
TEST_F(StartUpTest, CheckThatEndsFirstTakesTheSplashAway) {
  Server.Serve(UpdatePath, apptest::HttpResponse(200, "[Version]\nVer=2099.1.1\n"));
  Dialogs.MessageAnswer = QMessageBox::No;
  ui::TStartUp startUp(CheckingContext, 1h);
  startUp.Begin();

  ASSERT_TRUE(MainWindowShown(startUp));
  EXPECT_EQ(startUp.Splash(), nullptr);
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_TRUE(Dialogs.Messages[0].Text.startsWith("A newer version of Kelvaro Video Converter"));
  EXPECT_FALSE(Check.Checking());
}

} // namespace
