/*
 * Tests TQtScheduler: tasks posted with Post or PostDelayed, from any thread, must run on the GUI
 * thread through the Qt event loop, with immediate tasks in posting order and delayed ones after
 * them. An exception thrown by a task goes to the scheduler's error handler or, without one, to
 * the application's, and the loop keeps running. RunUntilPosted drives the loop for each check.
 */
#include "tests/ui/ui_test_support.h"
#include "ui/error_dialog.h"
#include "ui/qt_scheduler.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBoundMs = 10000; // only a hung loop reaches it

// Runs the event loop until `done` is posted through the scheduler (it then
// runs after everything posted before it) or the bound passes.
bool RunUntilPosted(ui::TQtScheduler& scheduler, int delayMs = 0) {
  QEventLoop loop;
  bool finished = false;
  scheduler.PostDelayed(delayMs, [&] {
    finished = true;
    loop.quit();
  });
  // The loop as context object cancels this timer when the loop is destroyed on return, so it
  // cannot fire later.
  QTimer::singleShot(kBoundMs, &loop, &QEventLoop::quit);
  loop.exec();
  return finished;
}

TEST(QtScheduler, RunsTasksOnTheGuiThreadInPostingOrder) {
  uitest::Application();
  ui::TQtScheduler scheduler;
  std::vector<std::string> order;
  bool allOnGuiThread = true;
  const auto gui = std::this_thread::get_id();
  // Each closure copies its name but shares order and the flag by reference.
  auto record = [&](std::string name) {
    return [&, name] {
      order.push_back(name);
      allOnGuiThread = allOnGuiThread && std::this_thread::get_id() == gui;
    };
  };
  scheduler.PostDelayed(30, record("timer"));
  scheduler.Post(record("first"));
  // Joining before "second" is posted puts the worker's task between "first" and "second".
  std::thread([&] {
    scheduler.Post(record("from a worker"));
    scheduler.PostDelayed(1, record("worker's timer"));
  }).join();
  scheduler.Post(record("second"));
  // The 60 ms finish runs after both timers, so all five tasks are recorded: the three immediate
  // ones, then "worker's timer" (1 ms), then "timer" (30 ms).
  ASSERT_TRUE(RunUntilPosted(scheduler, 60));
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
            (std::vector<std::string>{"first", "from a worker", "second"}));
  EXPECT_EQ(order.back(), "timer");
  EXPECT_TRUE(allOnGuiThread);
}

TEST(QtScheduler, ATaskErrorGoesToTheErrorHandlerAndTheLoopGoesOn) {
  uitest::Application();
  ui::TQtScheduler scheduler;
  std::vector<std::string> errors;
  auto collect = [&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      errors.push_back(e.what());
    }
  };
  scheduler.SetErrorHandler(collect);
  // The loop must survive the throw: RunUntilPosted still returns true.
  scheduler.Post([] { throw std::runtime_error("task failed"); });
  ASSERT_TRUE(RunUntilPosted(scheduler));
  EXPECT_EQ(errors, std::vector<std::string>{"task failed"});

  // Without its own handler the scheduler hands it to the application's.
  scheduler.SetErrorHandler({});
  ui::SetApplicationErrorHandler(collect);
  scheduler.PostDelayed(1, [] { throw std::runtime_error("timer failed"); });
  ASSERT_TRUE(RunUntilPosted(scheduler, 5));
  // The handler is global and collect refers to this test's local vector, so it is cleared before
  // the vector goes out of scope.
  ui::SetApplicationErrorHandler({});
  EXPECT_EQ(errors, (std::vector<std::string>{"task failed", "timer failed"}));
}

} // namespace
