/*
 * Checks the converter's hook for the media library's log callback by calling it the way the
 * library would, through a printf-style wrapper. The fixture clears any partial lines left by
 * earlier tests, sets the library threshold to 1, notes how many lines the recorder already holds,
 * and compares only the lines added after that. The tests cover joining partial calls into one
 * line, keeping a pending line for each thread, routing lines to the task on the calling thread
 * and to every converter, threshold filtering, and cutting overlong messages.
 */
#include "converter/library_log_hook.h"
#include "medialib/ff.h"
#include "medialib/owners.h"
#include "tests/converter/converter_fixture.h"

#include <cstdint>
#include <regex>
#include <thread>

namespace {

using namespace convertertest;

// The format attribute lets the compiler check each test's arguments against its format string.
void Log(void* object, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Log(void* object, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The hook receives a va_list, as it would through the library's callback, so each call has to
  // be packed first.
  converter::LibraryLogHook(object, level, format, args);
  va_end(args);
}

// A second live converter, with its own recorder.
struct TOtherConverter {
  explicit TOtherConverter(platform::Scheduler& mainThread) : Converter(mainThread) {
    Events.Attach(Converter);
  }
  // Events is declared before Converter, so it is built first and destroyed last, and it outlives
  // the converter it records.
  TEventRecorder Events;
  converter::TAVConverter Converter;
};

class LibraryLogHook : public ConverterFixture {
protected:
  void SetUp() override {
    ConverterFixture::SetUp();
    for (const char* name : {"a", "b"})
      AddTaskOnly(name);
    // Without this, a partial line left by an earlier test would be joined to the first line this
    // test logs.
    converter::ClearPendingLogLines();
    medialib::SetLogThreshold(1);
    // Lines recorded before this point, such as those from adding the tasks, are left out of
    // NewLines.
    LinesBefore = Events.Logs.size();
  }
  void TearDown() override { medialib::SetLogThreshold(SavedThreshold); }

  // The lines that reached OnLog since SetUp.
  std::vector<TLogLine> NewLines() {
    return Events.Read<std::vector<TLogLine>>([&] {
      return std::vector<TLogLine>(Events.Logs.begin() + LinesBefore, Events.Logs.end());
    });
  }

  // This runs when the fixture is constructed, before SetUp changes the threshold, so TearDown
  // puts back the value the test started with.
  const int SavedThreshold = medialib::LogThreshold();
  std::size_t LinesBefore = 0;
};

TEST_F(LibraryLogHook, JoinsTheCallsOfALineAndPrefixesItOnce) {
  medialib::TCodecContextPtr codec(
      ff::avcodec_alloc_context3(ff::avcodec_find_encoder_by_name("mpeg4")));
  ASSERT_TRUE(codec);
  Log(codec.get(), AV_LOG_INFO, "Stream %d ", 1);
  // Until a line feed arrives the text is held back and nothing is delivered.
  EXPECT_TRUE(NewLines().empty());
  Log(codec.get(), AV_LOG_INFO, "is %s\n", "ready");

  // The prefix names the codec and its context's address in 16 hex digits.
  const std::vector<TLogLine> lines = NewLines();
  ASSERT_EQ(lines.size(), 1u);
  // No task is registered on this thread, so the line carries index -1.
  EXPECT_EQ(lines[0].Index, -1);
  EXPECT_EQ(lines[0].Level, TLogLevel::llInfo);
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(lines[0].Msg, parts,
                               std::regex(R"(\[mpeg4 @ 0x([0-9A-F]{16})\]Stream 1 is ready)")))
      << lines[0].Msg;
  // Reading the 16 hex digits back must give the context pointer that was passed as the log
  // object.
  EXPECT_EQ(std::stoull(parts[1].str(), nullptr, 16), reinterpret_cast<uintptr_t>(codec.get()));
}

TEST_F(LibraryLogHook, DeliversALineOnlyWhenItsLineFeedArrives) {
  // Text after the last line feed ("thr") stays pending; the two finished lines are delivered at
  // once.
  Log(nullptr, AV_LOG_INFO, "one\ntwo\nthr");
  EXPECT_EQ(NewLines(), (std::vector<TLogLine>{{-1, TLogLevel::llInfo, "one"},
                                               {-1, TLogLevel::llInfo, "two"}}));
  Log(nullptr, AV_LOG_ERROR, "ee\r\n");
  // Only the line feed ends a line, so the carriage return stays in the text: "thr" plus "ee\r"
  // gives "three\r".
  EXPECT_EQ(NewLines().back(), (TLogLine{-1, TLogLevel::llError, "three\r"}));
}

TEST_F(LibraryLogHook, RoutesALineToTheTaskRunningOnItsThreadAndToEveryConverter) {
  TOtherConverter other(Loop);
  std::mutex lock;
  std::condition_variable changed;
  int step = 0;
  auto advanceTo = [&](int next) {
    std::unique_lock guard(lock);
    step = next;
    changed.notify_all();
  };
  auto waitFor = [&](int wanted) {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, kHungRun, [&] { return step == wanted; }));
  };
  std::thread worker([&] {
    // Session 1 is marked as running on the worker thread, so lines finished there get index 1 in
    // this converter's recorder.
    Converter.SetRunnerThread(Converter.Session(1), platform::CurrentThreadId());
    Log(nullptr, AV_LOG_INFO, "from the ");
    advanceTo(1);
    waitFor(2);
    Log(nullptr, AV_LOG_INFO, "worker\n");
    Converter.SetRunnerThread(Converter.Session(1), 0);
  });
  waitFor(1);
  // The main thread's line is finished and delivered while the worker's "from the " is still
  // pending, so it comes first.
  Log(nullptr, AV_LOG_INFO, "main\n");
  advanceTo(2);
  worker.join();

  EXPECT_EQ(NewLines(), (std::vector<TLogLine>{{-1, TLogLevel::llInfo, "main"},
                                               {1, TLogLevel::llInfo, "from the worker"}}));
  // The second converter gets both lines, but with index -1, because the task is not its own.
  EXPECT_EQ(other.Events.Logs, (std::vector<TLogLine>{{-1, TLogLevel::llInfo, "main"},
                                                      {-1, TLogLevel::llInfo, "from the worker"}}));
}

// Threads come and go (a batch runs each file on threads of its own) and
// each joins the calls of its own line, whichever thread's line was
// completed before; an unfinished line waits however many come and go.
TEST_F(LibraryLogHook, EachThreadsUnfinishedLineWaitsWhileOtherThreadsComeAndGo) {
  // The main thread's pending text has to survive every thread below and is finished only at the
  // end.
  Log(nullptr, AV_LOG_INFO, "unfinished ");
  std::vector<TLogLine> expected;
  for (int i = 0; i < 20; ++i) {
    std::thread([i] {
      Log(nullptr, AV_LOG_INFO, "thread %d ", i);
      Log(nullptr, AV_LOG_INFO, "line\n");
    }).join();
    expected.push_back({-1, TLogLevel::llInfo, "thread " + std::to_string(i) + " line"});
  }
  // Two at once, each with its line unfinished while the other logs.
  std::mutex lock;
  std::condition_variable changed;
  int step = 0;
  // Each thread runs its call only on its own step (0 to 3), so "first " and "second " are both
  // pending before either line ends.
  auto turn = [&](int mine, auto&& log) {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, kHungRun, [&] { return step == mine; }));
    log();
    ++step;
    changed.notify_all();
  };
  std::thread first([&] {
    turn(0, [] { Log(nullptr, AV_LOG_INFO, "first "); });
    turn(2, [] { Log(nullptr, AV_LOG_INFO, "one\n"); });
  });
  std::thread second([&] {
    turn(1, [] { Log(nullptr, AV_LOG_INFO, "second "); });
    turn(3, [] { Log(nullptr, AV_LOG_INFO, "two\n"); });
  });
  first.join();
  second.join();
  expected.push_back({-1, TLogLevel::llInfo, "first one"});
  expected.push_back({-1, TLogLevel::llInfo, "second two"});
  Log(nullptr, AV_LOG_INFO, "line\n");
  expected.push_back({-1, TLogLevel::llInfo, "unfinished line"});
  EXPECT_EQ(NewLines(), expected);
}

TEST_F(LibraryLogHook, PassesOnlyMessagesUpToTheThreshold) {
  struct TCase {
    int Threshold;
    int LibraryLevel;
    bool Passes;
    TLogLevel Level;
  };
  // At threshold 1, info and warning messages pass as llInfo. At threshold 0, only error and panic
  // pass, as llError. Threshold 2 also lets debug pass. Quiet and threshold -1 let nothing
  // through.
  const TCase cases[] = {
      {1, AV_LOG_INFO, true, TLogLevel::llInfo},
      {1, AV_LOG_WARNING, true, TLogLevel::llInfo},
      {1, AV_LOG_VERBOSE, false, {}},
      {0, AV_LOG_WARNING, false, {}},
      {0, AV_LOG_ERROR, true, TLogLevel::llError},
      {0, AV_LOG_PANIC, true, TLogLevel::llError},
      {2, AV_LOG_DEBUG, true, TLogLevel::llDebug},
      {2, AV_LOG_QUIET, false, {}},
      {-1, AV_LOG_PANIC, false, {}},
  };
  for (const TCase& c : cases) {
    medialib::SetLogThreshold(c.Threshold);
    const std::size_t before = NewLines().size();
    Log(nullptr, c.LibraryLevel, "message\n");
    const std::vector<TLogLine> lines = NewLines();
    ASSERT_EQ(lines.size(), before + (c.Passes ? 1 : 0))
        << "threshold " << c.Threshold << ", level " << c.LibraryLevel;
    if (c.Passes) {
      EXPECT_EQ(lines.back(), (TLogLine{-1, c.Level, "message"}));
    }
  }
}

TEST_F(LibraryLogHook, QuietLogLevelLetsNoMessageThrough) {
  Converter.SetLogLevel(TLogLevel::llQuiet);
  AddTaskOnly("quiet");
  // Adding a task after setting the quiet level lowers the library threshold to -1, so even a
  // panic message is dropped.
  EXPECT_EQ(medialib::LogThreshold(), -1);
  Log(nullptr, AV_LOG_PANIC, "panic\n");
  EXPECT_TRUE(NewLines().empty());
}

// A cut message keeps no line feed; it is delivered as cut rather than held
// back, which would swallow every later message of that thread.
TEST_F(LibraryLogHook, CutsAnOverlongMessageAtTheLineBufferAndDeliversIt) {
  const std::string longText(3000, 'x');
  Log(nullptr, AV_LOG_INFO, "%s\n", longText.c_str());
  Log(nullptr, AV_LOG_INFO, "next\n");
  // 3000 characters are cut to 2047 and the line feed is lost, yet the line is still delivered,
  // and "next" arrives as a line of its own.
  EXPECT_EQ(NewLines(), (std::vector<TLogLine>{{-1, TLogLevel::llInfo, std::string(2047, 'x')},
                                               {-1, TLogLevel::llInfo, "next"}}));
}

} // namespace
