// The real program on a real X server (the test runs under xvfb-run): it
// shows its main window titled "Larkspur" alone, a second start hands its
// file to the first and ends at once with 0 without touching the settings,
// and SIGTERM ends the first one without writing the conversion log.
#include "tests/support/test_support.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <string>
#include <xcb/xcb.h>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr int kBoundMs = 60000; // only a hung program reaches it

// Watches the X server for top-level windows being mapped.
class TWindowWatch {
public:
  TWindowWatch() : Connection(xcb_connect(nullptr, nullptr), xcb_disconnect) {
    if (xcb_connection_has_error(Connection.get())) {
      return;
    }
    Root = xcb_setup_roots_iterator(xcb_get_setup(Connection.get())).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(Connection.get(), Root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(Connection.get());
  }
  bool Connected() const { return Root != 0; }

  // Waits until a window whose name holds `title` is mapped; its whole name,
  // or nothing when none came.
  std::string WaitForWindow(const std::string& title, std::chrono::milliseconds bound) {
    const auto end = TClock::now() + bound;
    while (TClock::now() < end) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(
          xcb_poll_for_event(Connection.get()), std::free);
      if (!event) {
        pollfd fd{xcb_get_file_descriptor(Connection.get()), POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now());
        if (poll(&fd, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) < 0 ||
            xcb_connection_has_error(Connection.get())) {
          return {};
        }
        continue;
      }
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
        const std::string name = Name(map->window);
        if (name.find(title) != std::string::npos) {
          return name;
        }
      }
    }
    return {};
  }

private:
  std::string Name(xcb_window_t window) {
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        Connection.get(), 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(Connection.get(), cookie, nullptr), std::free);
    if (!reply) {
      return {};
    }
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<size_t>(xcb_get_property_value_length(reply.get())));
  }

  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> Connection;
  xcb_window_t Root = 0;
};

// The program built beside the test, or another build of it: the test
// command checks the installed package's program with KV_PROGRAM_UNDER_TEST.
QString ProgramUnderTest() {
  const char* other = std::getenv("KV_PROGRAM_UNDER_TEST");
  return QString::fromLocal8Bit(other && *other ? other : KV_PROGRAM);
}

QProcessEnvironment ProgramEnvironment(const testsupport::TTempDir& home,
                                       const std::string& config) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("HOME", QString::fromStdString(home.Path().string()));
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(home.File("runtime")));
  environment.insert("XDG_DATA_HOME", QString::fromStdString(home.File("data")));
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config));
  // A sanitizer build reports what the system's D-Bus library keeps to the end.
  environment.insert("LSAN_OPTIONS", QStringLiteral("suppressions=" KV_LSAN_SUPPRESSIONS));
  return environment;
}

TEST(Program, ShowsItsWindowOnceAndEndsOnSigterm) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  TWindowWatch watch;
  ASSERT_TRUE(watch.Connected());
  testsupport::TTempDir home;
  std::filesystem::create_directories(home.File("runtime"));
  std::filesystem::permissions(home.File("runtime"), std::filesystem::perms::owner_all);
  // No update check at start-up: the test must not depend on the network.
  const std::string config = home.File("config");
  std::filesystem::create_directories(config + "/kelvaro-video-converter");
  std::ofstream(config + "/kelvaro-video-converter/settings.conf") << "[General]\nCheckUpdate=0\n";

  // Ending by SIGTERM skips the window's closing steps: no conversion log.
  const std::filesystem::path log =
      std::filesystem::weakly_canonical(ProgramUnderTest().toStdString()).parent_path() /
      "ConvertLog.log";
  std::filesystem::remove(log);

  QProcess first;
  first.setProcessEnvironment(ProgramEnvironment(home, config));
  first.setProcessChannelMode(QProcess::ForwardedChannels);
  first.start(ProgramUnderTest(), {});
  ASSERT_TRUE(first.waitForStarted(kBoundMs));
  // The caption is the window's own, with nothing appended by the toolkit.
  EXPECT_EQ(watch.WaitForWindow("Larkspur", std::chrono::milliseconds(kBoundMs)), "Larkspur");

  // A second start with a file, with a settings folder of its own: it hands
  // the file to the running program and ends with 0 before it reads (and so
  // creates) any setting; the running program shows its option window for
  // the file.
  const std::string secondConfig = home.File("second-config");
  const std::string handed = home.File("handed.mp4");
  std::ofstream(handed) << "not yet looked at";
  QProcess second;
  second.setProcessEnvironment(ProgramEnvironment(home, secondConfig));
  second.setProcessChannelMode(QProcess::ForwardedChannels);
  second.start(ProgramUnderTest(), {QString::fromStdString(handed)});
  ASSERT_TRUE(second.waitForFinished(kBoundMs));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_FALSE(std::filesystem::exists(secondConfig));
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_EQ(watch.WaitForWindow("Output Option", std::chrono::milliseconds(kBoundMs)),
            "Output Option");

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  ASSERT_TRUE(first.waitForFinished(kBoundMs));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_FALSE(std::filesystem::exists(log));
  EXPECT_FALSE(std::filesystem::exists(home.File("data/kelvaro-video-converter/ConvertLog.log")));
  // The first start wrote the defaults of every missing setting.
  std::ifstream settings(config + "/kelvaro-video-converter/settings.conf");
  const std::string written((std::istreambuf_iterator<char>(settings)), {});
  EXPECT_NE(written.find("ThreadCount=1"), std::string::npos) << written;
}

} // namespace
