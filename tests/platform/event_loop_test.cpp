/*
 * Checks the event loop from the caller's side. Tasks posted from any thread run on the thread
 * that drives the loop: plain posts first, in posting order, then delayed ones by due time. A task
 * may post more work into the same run. RunUntil and RunUntilIdle return true once their condition
 * holds or nothing is left, and false if the time bound passes first. Wake makes the loop test its
 * condition again. A task's exception goes to the handler set with SetErrorHandler; with no
 * handler it leaves the run call and later tasks stay queued.
 */
#include "platform/event_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::TEventLoop;

constexpr auto kBound = 10s; // only a hung loop reaches it

TEST(EventLoop, RunsTasksOnItsThreadInDueOrder) {
  TEventLoop loop;
  std::vector<std::string> order;
  const std::thread::id mainThread = std::this_thread::get_id();
  bool allOnMainThread = true;
  // Each recorded task notes its name and whether it ran on the thread that called RunUntilIdle;
  // name is captured by value because the inner lambda outlives the call to record.
  auto record = [&](std::string name) {
    return [&, name] {
      order.push_back(name);
      allOnMainThread = allOnMainThread && std::this_thread::get_id() == mainThread;
    };
  };
  // Posted before the plain tasks yet expected last: the timers go by due time (20 ms before 60
  // ms), not posting order, and both come after every task posted without a delay.
  loop.PostDelayed(60, record("late"));
  loop.PostDelayed(20, record("timer"));
  loop.Post(record("first"));
  loop.Post(record("second"));
  // Joined before the run starts, so the worker's post is queued right after "second" and the
  // expected order is fixed.
  std::thread([&] { loop.Post(record("from a worker")); }).join();
  ASSERT_TRUE(loop.RunUntilIdle(kBound));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "from a worker", "timer", "late"}));
  EXPECT_TRUE(allOnMainThread);
}

TEST(EventLoop, TaskPostedByATaskRunsInTheSameLoop) {
  TEventLoop loop;
  int runs = 0;
  // chain posts itself again 10 ms ahead until it has run three times; if RunUntilIdle returned
  // while a follow-up was pending, runs would stop below 3.
  std::function<void()> chain = [&] {
    if (++runs < 3)
      loop.PostDelayed(10, chain);
  };
  loop.Post(chain);
  ASSERT_TRUE(loop.RunUntilIdle(kBound));
  EXPECT_EQ(runs, 3);
}

TEST(EventLoop, WaitsForAPostFromAnotherThread) {
  TEventLoop loop;
  bool done = false;
  // The post may land before or after RunUntil starts waiting; either way the loop must pick it up
  // within the bound.
  std::thread poster([&] { loop.PostDelayed(0, [&] { done = true; }); });
  EXPECT_TRUE(loop.RunUntil([&] { return done; }, kBound));
  poster.join();
}

TEST(EventLoop, WakeMakesTheLoopAskItsConditionAgain) {
  TEventLoop loop;
  std::atomic<bool> ready{false};
  std::thread worker([&] {
    ready = true;
    // Wake posts no task, only the condition changes; ready is atomic because the loop's thread
    // reads it while this worker writes it.
    loop.Wake();
  });
  EXPECT_TRUE(loop.RunUntil([&] { return ready.load(); }, kBound));
  worker.join();
}

TEST(EventLoop, GivesUpAtItsBoundWithATimerStillPending) {
  TEventLoop loop;
  bool ran = false;
  // A timer a minute away against a 30 ms bound: RunUntilIdle must give up and report false, and
  // the task must not have run.
  loop.PostDelayed(60000, [&] { ran = true; });
  EXPECT_FALSE(loop.RunUntilIdle(30ms));
  EXPECT_FALSE(ran);
}

TEST(EventLoop, ExceptionOfATaskReachesTheErrorHandler) {
  TEventLoop loop;
  std::vector<std::string> errors;
  // The handler gets the failure as an exception_ptr and rethrows it here only to read its
  // message.
  loop.SetErrorHandler([&](std::exception_ptr failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      errors.push_back(error.what());
    }
  });
  bool nextRan = false;
  loop.Post([] { throw std::runtime_error("Must supply at least one output file"); });
  // Posted after the throwing task, so its run shows the loop carries on once the handler has the
  // failure.
  loop.Post([&] { nextRan = true; });
  ASSERT_TRUE(loop.RunUntilIdle(kBound));
  EXPECT_EQ(errors, std::vector<std::string>{"Must supply at least one output file"});
  EXPECT_TRUE(nextRan);
}

TEST(EventLoop, WithoutAnErrorHandlerTheExceptionLeavesTheLoopAndLaterTasksStay) {
  TEventLoop loop;
  bool nextRan = false;
  loop.Post([] { throw std::runtime_error("broken task"); });
  loop.Post([&] { nextRan = true; });
  // The exception must leave RunUntilIdle; a normal return means it was swallowed.
  try {
    loop.RunUntilIdle(kBound);
    ADD_FAILURE() << "the task's exception was lost";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "broken task");
  }
  EXPECT_FALSE(nextRan);
  // The second task is still queued, so a later run picks it up.
  ASSERT_TRUE(loop.RunUntilIdle(kBound));
  EXPECT_TRUE(nextRan);
}

} // namespace
