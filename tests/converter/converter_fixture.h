// A converter with real tasks for the converter's tests: one small generated
// clip (made once per test program) as the input of every task, an event
// loop as the main thread's scheduler, and a recorder of the events.
#pragma once

#include "converter/av_converter.h"
#include "platform/event_loop.h"
#include "platform/thread_id.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace convertertest {

using namespace std::chrono_literals;
using converter::TLogLevel;

// Generous bound that only a hung run reaches.
inline constexpr auto kHungRun = 120s;

struct TLogLine {
  int Index;
  TLogLevel Level;
  std::string Msg;
  bool operator==(const TLogLine&) const = default;
};

struct TTerminate {
  int Index;
  bool Finished;
  bool operator==(const TTerminate&) const = default;
};

inline void PrintTo(const TTerminate& t, std::ostream* os) {
  *os << "(" << t.Index << ", " << (t.Finished ? "True" : "False") << ")";
}

} // namespace convertertest

namespace converter {
inline void PrintTo(const TTaskOutcome& o, std::ostream* os) {
  *os << "{" << o.Index << ", end " << static_cast<int>(o.End) << ", \"" << o.Reason << "\", \""
      << o.OutputFileName << "\", " << o.WrittenBytes << "}";
}
} // namespace converter

namespace convertertest {

// What the events told, in order, on whichever thread raised them. `Probe`,
// when set, runs first in every handler (under the converter's EventLock),
// with the message of a log event (empty for the others). Each event wakes
// `Loop`, when given, so that a main loop waiting on the events sees them.
class TEventRecorder {
public:
  void Attach(converter::TAVConverter& converter, platform::TEventLoop* loop = nullptr) {
    Loop = loop;
    converter.SetOnLog([this](int index, TLogLevel level, std::string msg) {
      Record(index, msg, [&] { Logs.push_back({index, level, msg}); });
    });
    converter.SetOnProgress([this](int index, int, int, int convertedMs, float, float, int64_t, int) {
      Record(index, {}, [&] {
        ++ProgressEvents;
        ProgressTasks.insert(index);
        ConvertedMs[index] = convertedMs;
      });
    });
    converter.SetOnTerminate([this](int index, bool finished) {
      Record(index, {}, [&] { Terminates.push_back({index, finished}); });
    });
    converter.SetOnTaskEnd([this](const converter::TTaskOutcome& outcome) {
      Record(outcome.Index, {}, [&] { Outcomes.push_back(outcome); });
    });
  }

  // Waits until `done` (asked under the recorder's lock) holds.
  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock lock(Lock);
    return Changed.wait_for(lock, kHungRun, done);
  }
  bool RunClosed() const {
    return !Terminates.empty() && Terminates.back() == TTerminate{-1, true};
  }
  template <class T> T Read(const std::function<T()>& read) {
    std::lock_guard lock(Lock);
    return read();
  }

  std::mutex Lock;
  std::condition_variable Changed;
  std::function<void(int index, const std::string& msg)> Probe;
  std::vector<TLogLine> Logs;
  std::vector<TTerminate> Terminates;
  std::vector<converter::TTaskOutcome> Outcomes;
  std::vector<int> EventIndices; // every event's AIndex, in order
  std::vector<uint32_t> EventThreads;
  int ProgressEvents = 0;
  std::set<int> ProgressTasks; // the tasks that reported progress
  std::map<int, int> ConvertedMs;      // by task, the last report's converted time
  platform::TEventLoop* Loop = nullptr;  // woken by every event

private:
  void Record(int index, const std::string& msg, const std::function<void()>& add) {
    if (Probe)
      Probe(index, msg);
    std::lock_guard lock(Lock);
    add();
    EventIndices.push_back(index);
    EventThreads.push_back(platform::CurrentThreadId());
    Changed.notify_all();
    if (Loop)
      Loop->Wake();
  }
};

// The input of every task: a small MPEG-4 + MP3 AVI clip, 1 s long.
inline const std::string& InputClip() {
  static testsupport::TTempDir dir;
  static const std::string path =
      testsupport::MakeClip(dir, "input.avi", testsupport::SmallClip("avi"));
  return path;
}

class ConverterFixture : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::LoadLibrariesOrFail();
    ASSERT_TRUE(Converter.LoadLibraries("", true)) << Converter.LastError();
    Events.Attach(Converter, &Loop);
  }

  // Adds a task for the input clip, named `name` in its input record, whose
  // output is an MPEG-4 + MP2 AVI; returns its index.
  int AddConvertibleTask(const std::string& name) {
    const int index = AddTaskOnly(name);
    converter::TOutputOptions output;
    converter::InitOutputOptions(output);
    output.OutputFormat = "avi";
    output.VideoCodec = "mpeg4";
    output.AudioCodec = "mp2";
    EXPECT_TRUE(Converter.SetTaskOutput(index, Dir.File(name + ".avi"), output))
        << Converter.LastError();
    return index;
  }
  // A task whose output is never set.
  int AddTaskOnly(const std::string& name) {
    converter::TInputOptions input;
    input.FileName = name;
    const int index = Converter.AddTask(InputClip(), input);
    EXPECT_GE(index, 0) << Converter.LastError();
    return index;
  }
  std::string NameOf(int index) { return Converter.Session(index).InputOptions.FileName; }
  // Runs the main thread (which starts the tasks and tells their ends)
  // until `done`, asked under the recorder's lock, holds.
  bool RunUntil(const std::function<bool()>& done) {
    return Loop.RunUntil([&] { return Events.Read<bool>(done); }, kHungRun);
  }
  bool RunUntilClosed() {
    return RunUntil([&] { return Events.RunClosed(); });
  }
  // A task that has begun its run (it may have ended since).
  bool Started(int index) {
    const converter::TFFmpegHlpr& session = Converter.Session(index);
    return session.Running() || session.StopRequested();
  }

  const uint32_t MainThreadId = platform::CurrentThreadId();
  platform::TEventLoop Loop;
  testsupport::TTempDir Dir;
  TEventRecorder Events; // outlives the converter's runs
  converter::TAVConverter Converter{Loop};
};

} // namespace convertertest
