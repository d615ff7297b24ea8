/*
 * Checks that a SIGTERM or SIGINT raised inside a nested event loop, as a modal dialog would run,
 * ends that loop and the application's loop with exit code 0 and is recorded as received.
 */
#include "tests/ui/ui_test_support.h"
#include "ui/termination_signals.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(TerminationSignals, EndTheEventLoopAndEveryLoopInIt) {
  for (const int signal : {SIGTERM, SIGINT}) {
    ui::TApplication& application = uitest::Application();
    ui::TTerminationSignals endSignals;
    bool nestedEnded = false;
    bool bounded = false;
    QTimer::singleShot(0, [&] {
      QEventLoop nested; // as a modal dialog's loop would be
      // Raised only once the nested loop runs, so the signal must end a loop other than the
      // application's own.
      QTimer::singleShot(0, [signal] { raise(signal); });
      nested.exec();
      nestedEnded = true;
    });
    QObject bound; // takes the bounding timer away with it
    QTimer::singleShot(10000, &bound, [&] {
      bounded = true;
      application.exit(1);
    });
    EXPECT_EQ(application.exec(), 0) << signal;
    EXPECT_TRUE(nestedEnded);
    EXPECT_FALSE(bounded);
    EXPECT_TRUE(endSignals.Received());
  }
}

} // namespace
