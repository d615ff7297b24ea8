#include "platform/cpu_cores.h"
#include "platform/exception_text.h"
#include "tests/converter/converter_fixture.h"
#include "tests/support/media_probe.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

using namespace convertertest;
using namespace std::chrono_literals;
using converter::TAVConverter;

// Holds the first task that logs "Stream mapping:" inside that handler until
// Open(): every task started so far is then still before its packet loop (the
// others wait for the converter's EventLock or have not logged yet).
class TSetupGate {
public:
  void Install(TEventRecorder& events) {
    events.Probe = [this, &events](int, const std::string& msg) {
      if (msg != "Stream mapping:" || Used)
        return;
      Used = true; // under the converter's EventLock
      std::unique_lock lock(Lock);
      Arrived = true;
      if (events.Loop)
        events.Loop->Wake();
      Changed.wait_for(lock, kHungRun, [this] { return IsOpen; });
    };
  }
  // Runs the main thread (which starts the tasks) until a task is held.
  bool RunUntilArrived(platform::TEventLoop& loop) {
    return loop.RunUntil(
        [this] {
          std::lock_guard lock(Lock);
          return Arrived;
        },
        kHungRun);
  }
  void Open() {
    std::lock_guard lock(Lock);
    IsOpen = true;
    Changed.notify_all();
  }

private:
  bool Used = false;
  std::mutex Lock;
  std::condition_variable Changed;
  bool Arrived = false;
  bool IsOpen = false;
};

converter::TTaskOutcome Outcome(int index, converter::TTaskEnd end, std::string reason = {}) {
  converter::TTaskOutcome outcome;
  outcome.Index = index;
  outcome.End = end;
  outcome.Reason = std::move(reason);
  return outcome;
}

// ---- Properties ---------------------------------------------------------

TEST(ConverterProperties, ProgressIntervalHasAFloorOf100Milliseconds) {
  platform::TEventLoop loop;
  TAVConverter converter(loop);
  EXPECT_EQ(converter.ProgressInterval(), 500ms);
  const std::pair<std::chrono::milliseconds, std::chrono::milliseconds> cases[] = {
      {0ms, 100ms}, {50ms, 100ms}, {100ms, 100ms}, {101ms, 101ms}, {-5ms, 100ms}};
  for (const auto& [written, read] : cases) {
    converter.SetProgressInterval(written);
    EXPECT_EQ(converter.ProgressInterval(), read) << "written " << written.count();
  }
}

// ---- One task at a time ------------------------------------------------

// A count of 0 or less converts the tasks one after another, each on a
// worker, so the main thread is free during the run: it only starts the
// tasks and tells their ends.
class OneTaskAtATime : public ConverterFixture, public ::testing::WithParamInterface<int> {};

TEST_P(OneTaskAtATime, RunsTheTasksInTurnOnAWorker) {
  for (const char* name : {"a", "b", "c"})
    AddConvertibleTask(name);
  int mostRunning = 0;
  std::set<uint32_t> progressThreads;
  Events.Probe = [&](int index, const std::string& msg) {
    int running = 0;
    for (int i = 0; i < Converter.TaskCount(); ++i)
      running += Converter.Session(i).Running() ? 1 : 0;
    mostRunning = std::max(mostRunning, running);
    if (index >= 0 && msg.empty() && Converter.Session(index).Running())
      progressThreads.insert(platform::CurrentThreadId());
  };
  const std::size_t eventsBefore = Events.EventIndices.size(); // library lines of the opening
  Converter.Start(GetParam());
  // Nothing starts until the main thread runs its queue.
  EXPECT_EQ(Events.EventIndices.size(), eventsBefore);
  EXPECT_FALSE(Started(0));
  ASSERT_TRUE(RunUntilClosed());

  EXPECT_EQ(Events.Terminates,
            (std::vector<TTerminate>{{0, true}, {1, true}, {2, true}, {-1, true}}));
  EXPECT_EQ(mostRunning, 1);
  ASSERT_FALSE(progressThreads.empty());
  EXPECT_EQ(progressThreads.count(MainThreadId), 0u);
  // One task at a time: the events of one task never come after the next one's.
  std::vector<int> taskEvents;
  std::copy_if(Events.EventIndices.begin(), Events.EventIndices.end(),
               std::back_inserter(taskEvents), [](int index) { return index >= 0; });
  EXPECT_TRUE(std::is_sorted(taskEvents.begin(), taskEvents.end()));

  const testsupport::TMediaInfo output = testsupport::ProbeMedia(Dir.File("c.avi"), false);
  EXPECT_EQ(output.Format, "avi");
  ASSERT_NE(output.First(AVMEDIA_TYPE_VIDEO), nullptr);
  EXPECT_EQ(output.First(AVMEDIA_TYPE_VIDEO)->Codec, "mpeg4");
  ASSERT_NE(output.First(AVMEDIA_TYPE_AUDIO), nullptr);
  EXPECT_EQ(output.First(AVMEDIA_TYPE_AUDIO)->Codec, "mp2");
}

INSTANTIATE_TEST_SUITE_P(Counts, OneTaskAtATime, ::testing::Values(0, -5));

// A front end reads a task's input name and length while workers open,
// convert and free the very files (ThreadSanitizer checks the reads in CI).
TEST_F(ConverterFixture, TaskSourceReadsDuringARunAnswerWhatTheTaskWasAddedWith) {
  for (const char* name : {"a", "b", "c"})
    AddConvertibleTask(name);
  const converter::TTaskSource added = Converter.TaskSource(0);
  EXPECT_EQ(added.FileName, InputClip());
  EXPECT_NEAR(added.DurationMicroseconds, 1'000'000, 100'000); // the one-second clip
  Converter.Start(2);
  std::atomic<bool> runClosed{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!runClosed) {
      for (int i = 0; i < 3; ++i) {
        const converter::TTaskSource during = Converter.TaskSource(i);
        EXPECT_EQ(during.FileName, added.FileName) << "task " << i;
        EXPECT_EQ(during.DurationMicroseconds, added.DurationMicroseconds) << "task " << i;
      }
      ++reads;
    }
  });
  const bool closed = RunUntilClosed();
  runClosed = true;
  reader.join();
  ASSERT_TRUE(closed);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(Converter.TaskSource(2).FileName, added.FileName); // and once every run is over
  EXPECT_THROW(Converter.TaskSource(3), std::out_of_range);
}

// ---- Queued tasks ---------------------------------------------------------

int OpenDescriptors() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator{}));
}

// A queued task holds no file: it opens its input and output when it starts.
// One whose input went away meanwhile ends unfinished with the reason in its
// log, and the run goes on, one task at a time or several.
class QueuedTask : public ConverterFixture, public ::testing::WithParamInterface<int> {};

TEST_P(QueuedTask, HoldsNoFileUntilItStartsAndEndsUnfinishedWhenItsInputIsGone) {
  const std::string gone = Dir.File("gone.avi");
  std::filesystem::copy_file(InputClip(), gone);
  const int descriptorsBefore = OpenDescriptors();
  converter::TOutputOptions output;
  converter::InitOutputOptions(output);
  output.VideoCodec = "mpeg4";
  output.AudioCodec = "mp2";
  ASSERT_EQ(Converter.AddTask(gone), 0) << Converter.LastError();
  ASSERT_TRUE(Converter.SetTaskOutput(0, Dir.File("gone-out.avi"), output))
      << Converter.LastError();
  AddConvertibleTask("kept");
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
  EXPECT_TRUE(Converter.Session(1).Parked);

  std::filesystem::remove(gone);
  Converter.Start(GetParam());
  ASSERT_TRUE(RunUntilClosed());
  EXPECT_EQ(Events.Terminates, (std::vector<TTerminate>{{0, false}, {1, true}, {-1, true}}));
  const TLogLine reason{0, TLogLevel::llError, gone + ": no such file or directory"};
  EXPECT_NE(std::find(Events.Logs.begin(), Events.Logs.end(), reason), Events.Logs.end());
  // The outcome's reason does not name the file again: a view shows it beside it.
  ASSERT_EQ(Events.Outcomes.size(), 2u);
  EXPECT_EQ(Events.Outcomes[0], Outcome(0, converter::TTaskEnd::teFailed,
                                        "no such file or directory"));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("gone-out.avi")));
  EXPECT_EQ(testsupport::ProbeMedia(Dir.File("kept.avi"), false).Format, "avi");
}

INSTANTIATE_TEST_SUITE_P(Workers, QueuedTask, ::testing::Values(1, 2));

// A task that cannot start (no output) fails with the reason in its log and
// its outcome; the run goes on with the next and closes. Nothing leaves the
// dispatcher for the main loop's error handler.
TEST_F(ConverterFixture, ATaskThatCannotStartFailsWithItsReasonAndTheRunGoesOn) {
  std::vector<std::string> errors;
  Loop.SetErrorHandler([&](std::exception_ptr failure) {
    errors.push_back(platform::ExceptionText(failure, "unknown"));
  });
  AddTaskOnly("no output");
  AddConvertibleTask("b");
  AddTaskOnly("no output either");
  Converter.Start(1);
  ASSERT_TRUE(RunUntilClosed());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(Events.Terminates,
            (std::vector<TTerminate>{{0, false}, {1, true}, {2, false}, {-1, true}}));
  for (const int index : {0, 2}) {
    const TLogLine refusal{index, TLogLevel::llError, "Must supply at least one output file"};
    EXPECT_NE(std::find(Events.Logs.begin(), Events.Logs.end(), refusal), Events.Logs.end())
        << "task " << index;
    EXPECT_EQ(Events.Outcomes[index], Outcome(index, converter::TTaskEnd::teFailed,
                                              "Must supply at least one output file"));
  }
}

TEST_F(ConverterFixture, StartWithoutTasksRaisesNoEvent) {
  for (int count : {0, 2}) {
    Converter.Start(count);
    EXPECT_TRUE(Loop.RunUntilIdle(kHungRun));
  }
  EXPECT_TRUE(Events.EventIndices.empty());
}

// ---- Runs on workers ------------------------------------------------------

TEST_F(ConverterFixture, TwoWorkersOverFiveTasksStartInIndexOrderAndNeverRunThree) {
  for (const char* name : {"a", "b", "c", "d", "e"})
    AddConvertibleTask(name);
  int mostRunning = 0;
  bool startsInOrder = true;
  Events.Probe = [&](int, const std::string&) {
    int running = 0;
    for (int i = 0; i < Converter.TaskCount(); ++i) {
      running += Converter.Session(i).Running() ? 1 : 0;
      if (i > 0 && Started(i) && !Started(i - 1))
        startsInOrder = false;
    }
    mostRunning = std::max(mostRunning, running);
  };
  Converter.Start(2);
  ASSERT_TRUE(RunUntilClosed());

  EXPECT_EQ(mostRunning, 2);
  EXPECT_TRUE(startsInOrder);
  std::vector<TTerminate> ends(Events.Terminates.begin(), Events.Terminates.end() - 1);
  std::sort(ends.begin(), ends.end(), [](auto& a, auto& b) { return a.Index < b.Index; });
  EXPECT_EQ(ends, (std::vector<TTerminate>{{0, true}, {1, true}, {2, true}, {3, true}, {4, true}}));
  for (int i = 0; i < 5; ++i)
    EXPECT_NE(std::find(Events.Logs.begin(), Events.Logs.end(),
                        TLogLine{i, TLogLevel::llInfo, "Stream mapping:"}),
              Events.Logs.end())
        << "task " << i;
  EXPECT_GT(Events.ProgressEvents, 0);
}

TEST_F(ConverterFixture, MoreWorkersThanTasksStartEveryTaskAtOnce) {
  for (const char* name : {"a", "b", "c"})
    AddConvertibleTask(name);
  Converter.Start(10);
  // The first turn of the main loop starts all three, before any end is told.
  ASSERT_TRUE(Loop.RunUntil([&] { return Started(0) && Started(1) && Started(2); }, kHungRun));
  EXPECT_TRUE(Events.Read<bool>([&] { return Events.Terminates.empty(); }));
  ASSERT_TRUE(RunUntilClosed());
  EXPECT_EQ(Events.Terminates.size(), 4u);
}

// Each task's codecs get the cores shared out among the tasks that run at
// once, so a batch never keeps more threads busy than there are cores. A task
// that starts while others still wait gets the even share; one of the last,
// starting when the others may have ended already, may get more, never more
// than the cores.
TEST_F(ConverterFixture, EachTaskIsGivenItsShareOfTheCores) {
  struct Case {
    int Workers, Tasks, Cores, ThreadsPerTask;
  } cases[] = {
      {0, 2, 4, 4}, // one after another
      {1, 2, 4, 4}, // one worker: one file at a time uses the machine
      {2, 5, 4, 2}, {2, 3, 2, 1},
      {3, 2, 6, 3}, // more workers than tasks: the tasks share the cores
  };
  int caseNumber = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.Workers << " workers, " << c.Tasks << " tasks, " << c.Cores << " cores");
    Converter.ClearTasks();
    Events.Read<bool>([&] {
      Events.Terminates.clear();
      return true;
    });
    Converter.SetCoresAvailable(c.Cores);
    ++caseNumber;
    for (int i = 0; i < c.Tasks; ++i)
      AddConvertibleTask("case" + std::to_string(caseNumber) + "-" + std::to_string(i));
    int mostThreadsBusy = 0; // under the converter's EventLock
    Events.Probe = [&](int, const std::string&) {
      int busy = 0;
      for (int i = 0; i < Converter.TaskCount(); ++i)
        if (Converter.Session(i).Running())
          busy += Converter.Session(i).CodecThreads();
      mostThreadsBusy = std::max(mostThreadsBusy, busy);
    };
    Converter.Start(c.Workers);
    ASSERT_TRUE(RunUntilClosed());
    Events.Probe = nullptr;

    // The tasks that started with another one still waiting.
    const int startedBesideWaiting =
        c.Workers <= 1 ? c.Tasks : std::max(1, c.Tasks - c.Workers + 1);
    for (int i = 0; i < c.Tasks; ++i) {
      const int threads = Converter.Session(i).CodecThreads();
      if (i < startedBesideWaiting) {
        EXPECT_EQ(threads, c.ThreadsPerTask) << "task " << i;
      } else {
        EXPECT_GE(threads, c.ThreadsPerTask) << "task " << i;
        EXPECT_LE(threads, c.Cores) << "task " << i;
      }
    }
    EXPECT_LE(mostThreadsBusy, c.Cores);
  }
  EXPECT_EQ(TAVConverter(Loop).CoresAvailable(), platform::AvailableCores());
}

TEST_F(ConverterFixture, StopEndsRunningTasksUnfinishedAndStartsNoOther) {
  for (const char* name : {"a", "b", "c", "d", "e"})
    AddConvertibleTask(name);
  TSetupGate gate;
  gate.Install(Events);
  Converter.Start(2);
  ASSERT_TRUE(gate.RunUntilArrived(Loop));
  Converter.Stop();
  gate.Open();
  ASSERT_TRUE(RunUntil([&] { return Events.Outcomes.size() == 5; }));
  ASSERT_TRUE(Loop.RunUntilIdle(kHungRun));

  std::vector<TTerminate> ends =
      Events.Read<std::vector<TTerminate>>([&] { return Events.Terminates; });
  std::sort(ends.begin(), ends.end(), [](auto& a, auto& b) { return a.Index < b.Index; });
  EXPECT_EQ(ends, (std::vector<TTerminate>{{0, false}, {1, false}}));
  for (int i = 2; i < 5; ++i)
    EXPECT_TRUE(Converter.Session(i).Parked) << "task " << i << " ran";
}

// The end of a task's run is told on the main thread, by the dispatcher,
// and only after it does the next task start: never from the ending
// worker's own callback.
TEST_F(ConverterFixture, TheNextTaskStartsOnlyAfterTheEndIsToldOnTheMainThread) {
  for (const char* name : {"a", "b", "c"})
    AddConvertibleTask(name);
  std::vector<std::string> seenAtEnds;
  Converter.SetOnTaskEnd([&, record = Converter.OnTaskEnd()](const converter::TTaskOutcome& end) {
    std::string seen = platform::CurrentThreadId() == MainThreadId ? "main" : "worker";
    for (int later = end.Index + 1; later < Converter.TaskCount(); ++later)
      seen += Started(later) ? " started" : " waiting";
    seenAtEnds.push_back(seen);
    record(end);
  });
  Converter.Start(1);
  ASSERT_TRUE(RunUntilClosed());
  EXPECT_EQ(seenAtEnds, (std::vector<std::string>{"main waiting waiting", "main waiting", "main"}));
}

int MemoryMappings() {
  std::ifstream maps("/proc/self/maps");
  return static_cast<int>(
      std::count(std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>(), '\n'));
}

// A task whose end has been told holds no thread. An ended thread that is
// not joined keeps its stack, two memory mappings: a batch of thousands of
// files would hold one per converted file until the list goes, and the
// system's limit of some 65,000 mappings would refuse the workers of a
// batch of about 32,000. The first run takes what the process keeps once
// (the allocator's heaps of new threads, the libraries' tables).
TEST_F(ConverterFixture, ConvertedTasksHoldNoThreadStacks) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer maps regions of its own for each thread that comes and
  // goes, so the count of mappings says nothing about thread stacks there;
  // the other builds run this test.
  GTEST_SKIP() << "mappings are ThreadSanitizer's own under it";
#endif
  auto run = [&](const std::string& prefix, int tasks) {
    for (int i = 0; i < tasks; ++i) {
      const int index = AddTaskOnly(prefix + std::to_string(i));
      converter::TOutputOptions output;
      converter::InitOutputOptions(output);
      output.OutputFormat = "avi";
      output.VideoCodec = "mpeg4";
      output.AudioCodec = "mp2";
      output.Duration = 200ms;
      ASSERT_TRUE(Converter.SetTaskOutput(index, Dir.File(NameOf(index) + ".avi"), output))
          << Converter.LastError();
    }
    Events.Read<bool>([&] {
      Events.Terminates.clear();
      return true;
    });
    Converter.Start(2);
    ASSERT_TRUE(RunUntilClosed());
  };
  run("warm", 8);
  const int before = MemoryMappings();
  constexpr int kTasks = 24;
  run("task", kTasks);
  EXPECT_LT(MemoryMappings() - before, kTasks) << "mappings before the run: " << before;
  EXPECT_EQ(Events.Read<int>([&] { return static_cast<int>(Events.Outcomes.size()); }), 8 + kTasks);
}

// After a stop, Start runs again the tasks that have not converted, from
// their beginning: the stopped ones (beside the partial file a stopped run
// kept, under the next name of its row, or over it when the task replaces
// existing files) and the one the stop kept from its turn; never the one
// that converted.
TEST_F(ConverterFixture, StartAfterAStopRunsTheTasksThatHaveNotConverted) {
  AddConvertibleTask("done");
  // Read at the clip's own speed, and paused once they have written, so the
  // stop finds them with a partial file.
  auto addPacedTask = [&](const std::string& name, bool keepExisting) {
    converter::TInputOptions input;
    input.FileName = name;
    input.ExtraOptions = "re";
    const int index = Converter.AddTask(InputClip(), input);
    converter::TOutputOptions output;
    converter::InitOutputOptions(output);
    output.VideoCodec = "mpeg4";
    output.AudioCodec = "mp2";
    output.KeepExistingFile = keepExisting;
    ASSERT_TRUE(Converter.SetTaskOutput(index, Dir.File(name + ".avi"), output))
        << Converter.LastError();
  };
  addPacedTask("kept", true);
  addPacedTask("replaced", false);
  AddConvertibleTask("waiting");
  Converter.SetProgressInterval(100ms);
  Converter.Start(2);
  for (const int paced : {1, 2}) {
    ASSERT_TRUE(RunUntil([&] { return Events.ConvertedMs[paced] > 0; })) << "task " << paced;
    Converter.Session(paced).Pause();
  }
  Converter.Stop();
  ASSERT_TRUE(RunUntil([&] { return Events.Outcomes.size() == 4; }));
  ASSERT_TRUE(Loop.RunUntilIdle(kHungRun));
  std::vector<converter::TTaskOutcome> firstEnds = Events.Outcomes;
  std::sort(firstEnds.begin(), firstEnds.end(),
            [](auto& a, auto& b) { return a.Index < b.Index; });
  const converter::TTaskEnd expectedEnds[] = {
      converter::TTaskEnd::teConverted, converter::TTaskEnd::teStopped,
      converter::TTaskEnd::teStopped, converter::TTaskEnd::teNotStarted};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(firstEnds[i].End, expectedEnds[i]) << "task " << i;
  EXPECT_EQ(firstEnds[1].OutputFileName, Dir.File("kept.avi"));
  const std::string partial = testsupport::ReadWholeFile(Dir.File("kept.avi"));
  ASSERT_FALSE(partial.empty());

  Events.Read<int>([&] {
    Events.Outcomes.clear();
    Events.Terminates.clear();
    return 0;
  });
  Converter.Start(2);
  EXPECT_EQ(Converter.Session(1).OutputFileName, Dir.File("kept(new1).avi"));
  EXPECT_EQ(Converter.Session(2).OutputFileName, Dir.File("replaced.avi"));
  ASSERT_TRUE(RunUntilClosed());
  std::vector<std::pair<int, converter::TTaskEnd>> secondEnds;
  for (const converter::TTaskOutcome& outcome : Events.Outcomes)
    secondEnds.emplace_back(outcome.Index, outcome.End);
  std::sort(secondEnds.begin(), secondEnds.end());
  EXPECT_EQ(secondEnds, (std::vector<std::pair<int, converter::TTaskEnd>>{
                            {1, converter::TTaskEnd::teConverted},
                            {2, converter::TTaskEnd::teConverted},
                            {3, converter::TTaskEnd::teConverted}}));
  EXPECT_EQ(testsupport::ReadWholeFile(Dir.File("kept.avi")), partial);
  for (const char* whole : {"kept(new1).avi", "replaced.avi", "waiting.avi"}) {
    const testsupport::TMediaInfo info = testsupport::ProbeMedia(Dir.File(whole));
    EXPECT_NEAR(info.DurationSeconds, 1.0, 0.1) << whole;
  }
}

// Runs held still: the first task is stopped at its "Stream mapping:" line
// until the run is paused, so the test acts on a run in a known state.
class PausedRun : public ConverterFixture {
protected:
  // Starts with `workers` workers and pauses; true once task 0 waits at its
  // pause gate.
  bool StartPaused(int workers) {
    Gate.Install(Events);
    Converter.Start(workers);
    if (!Gate.RunUntilArrived(Loop))
      return false;
    Converter.Pause();
    Gate.Open();
    return Converter.Session(0).WaitForPause(kHungRun);
  }
  TSetupGate Gate;
};

TEST_F(PausedRun, PausedWorkersWaitUntilResume) {
  for (const char* name : {"a", "b"})
    AddConvertibleTask(name);
  ASSERT_TRUE(StartPaused(2));
  EXPECT_TRUE(Converter.Session(1).WaitForPause(kHungRun));
  ASSERT_TRUE(Loop.RunUntilIdle(kHungRun));
  EXPECT_TRUE(Events.Read<bool>([&] { return Events.Terminates.empty(); }));

  Converter.Resume();
  ASSERT_TRUE(RunUntilClosed());
  EXPECT_EQ(Events.Terminates.size(), 3u);
  EXPECT_TRUE(std::all_of(Events.Terminates.begin(), Events.Terminates.end(),
                          [](const TTerminate& t) { return t.Finished; }));
}

// A paused run starts no task, also when the pause comes before its first.
TEST_F(ConverterFixture, APausedRunStartsNoTaskUntilResume) {
  AddConvertibleTask("a");
  Converter.Start(1);
  Converter.Pause();
  ASSERT_TRUE(Loop.RunUntilIdle(kHungRun));
  EXPECT_FALSE(Started(0));
  Converter.Resume();
  ASSERT_TRUE(RunUntilClosed());
  EXPECT_EQ(Events.Terminates, (std::vector<TTerminate>{{0, true}, {-1, true}}));
}

// Each way a task ends reaches OnTaskEnd as one record: converted with its
// output and size, failed with the session's own reason, stopped, and never
// started.
TEST_F(ConverterFixture, EveryEndOfATaskReachesOnTaskEndAsOneRecord) {
  AddConvertibleTask("a");
  AddTaskOnly("no output");
  Converter.Start(1);
  ASSERT_TRUE(RunUntilClosed());
  const std::string output = Dir.File("a.avi");
  converter::TTaskOutcome converted = Outcome(0, converter::TTaskEnd::teConverted);
  converted.OutputFileName = output;
  converted.WrittenBytes = static_cast<int64_t>(std::filesystem::file_size(output));
  EXPECT_EQ(Events.Outcomes,
            (std::vector<converter::TTaskOutcome>{
                converted, Outcome(1, converter::TTaskEnd::teFailed,
                                   "Must supply at least one output file")}));

  Converter.ClearTasks();
  Events.Read<int>([&] {
    Events.Outcomes.clear();
    return 0;
  });
  AddConvertibleTask("c");
  AddConvertibleTask("d");
  TSetupGate gate;
  gate.Install(Events);
  Converter.Start(1);
  ASSERT_TRUE(gate.RunUntilArrived(Loop));
  Converter.Stop();
  gate.Open();
  ASSERT_TRUE(RunUntil([&] { return Events.Outcomes.size() == 2; }));
  std::vector<converter::TTaskOutcome> ends = Events.Read<std::vector<converter::TTaskOutcome>>(
      [&] { return Events.Outcomes; });
  std::sort(ends.begin(), ends.end(), [](auto& a, auto& b) { return a.Index < b.Index; });
  EXPECT_EQ(ends, (std::vector<converter::TTaskOutcome>{
                      Outcome(0, converter::TTaskEnd::teStopped),
                      Outcome(1, converter::TTaskEnd::teNotStarted)}));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("c.avi"))); // stopped before its first packet
}

// ---- Tasks ----------------------------------------------------------------

TEST_F(ConverterFixture, AddTaskOfAFileThatCannotBeOpenedLeavesTheListAlone) {
  AddTaskOnly("kept");
  const std::string missing = Dir.File("missing.avi");
  EXPECT_EQ(Converter.AddTask(missing), -1);
  EXPECT_EQ(Converter.LastError(), missing + ": no such file or directory");
  const std::string noise = Dir.File("noise.avi");
  clipgen::WriteRandomBytes(noise, 4096, 7);
  EXPECT_EQ(Converter.AddTask(noise), -1);
  EXPECT_FALSE(Converter.LastError().empty());
  EXPECT_EQ(Converter.TaskCount(), 1);
}

TEST_F(ConverterFixture, SetTaskOutputWithAnUnknownFormatKeepsTheTask) {
  const int index = AddTaskOnly("a");
  converter::TOutputOptions output;
  converter::InitOutputOptions(output);
  output.OutputFormat = "nosuchformat";
  EXPECT_FALSE(Converter.SetTaskOutput(index, Dir.File("a.out"), output));
  EXPECT_EQ(Converter.LastError(), "Unknown output format: nosuchformat");
  EXPECT_EQ(Converter.TaskCount(), 1);
  EXPECT_FALSE(Converter.SetTaskOutput(5, Dir.File("b.avi")));
  EXPECT_EQ(Converter.LastError(), "Task index 5 out of range (1 tasks)");
  Converter.DeleteTask(index);
  EXPECT_EQ(Converter.TaskCount(), 0);
}

// No two tasks write one file, and no task writes another task's input,
// whatever the spelling of the name and whatever was written or deleted
// since the other task was given its name; a deleted task frees its output
// name.
TEST_F(ConverterFixture, SetTaskOutputRefusesAFileAnotherTaskWritesOrReads) {
  AddConvertibleTask("first"); // writes first.avi, not there until its run
  for (const char* input : {"replaced.avi", "gone.avi"}) {
    std::filesystem::copy_file(InputClip(), Dir.File(input));
    ASSERT_GE(Converter.AddTask(Dir.File(input)), 0) << Converter.LastError();
  }
  const int index = AddTaskOnly("second");
  converter::TOutputOptions output;
  converter::InitOutputOptions(output);
  output.VideoCodec = "mpeg4";
  std::filesystem::create_directory_symlink(Dir.Path(), Dir.File("linked"));

  const std::string written = "' of the list is already converted into it";
  const std::string read = "it is the input of another file of the list";
  const struct {
    const char* Title;
    std::function<void()> Before;
    std::string Name;
    std::string Refusal; // after "Could not use '<name>' as the output: "
  } cases[] = {
      {"another spelling", [] {}, Dir.Path().string() + "/./first.avi",
       "'" + InputClip() + written},
      {"a link to the name, which leads nowhere yet",
       [&] { std::filesystem::create_symlink("first.avi", Dir.File("alias.avi")); },
       Dir.File("alias.avi"), "'" + InputClip() + written},
      {"written since by another program",
       [&] { testsupport::WriteTextFile(Dir.File("first.avi"), "written since"); },
       Dir.File("linked/first.avi"), "'" + InputClip() + written},
      {"an input", [] {}, InputClip(), read},
      {"an input's hard link",
       [&] { std::filesystem::create_hard_link(InputClip(), Dir.File("link.avi")); },
       Dir.File("link.avi"), read},
      {"an input replaced since",
       [&] {
         std::filesystem::remove(Dir.File("replaced.avi"));
         testsupport::WriteTextFile(Dir.File("replaced.avi"), "another file");
       },
       Dir.File("linked/replaced.avi"), read},
      {"an input deleted since", [&] { std::filesystem::remove(Dir.File("gone.avi")); },
       Dir.File("linked/gone.avi"), read},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    c.Before();
    EXPECT_FALSE(Converter.SetTaskOutput(index, c.Name, output));
    EXPECT_EQ(Converter.LastError(), "Could not use '" + c.Name + "' as the output: " + c.Refusal);
  }

  Converter.DeleteTask(0);
  const std::string taken = Dir.File("linked/first.avi");
  EXPECT_TRUE(Converter.SetTaskOutput(index - 1, taken, output)) << Converter.LastError();
}

TEST_F(ConverterFixture, DeletedTaskMovesTheLaterOnesUp) {
  for (const char* name : {"t0", "t1", "t2", "t3"})
    AddConvertibleTask(name);
  Converter.DeleteTask(1);
  ASSERT_EQ(Converter.TaskCount(), 3);
  std::vector<std::string> namesAtEnd;
  Events.Probe = [&](int index, const std::string&) {
    if (index >= 0)
      namesAtEnd.push_back(NameOf(index));
  };
  Converter.Start(2);
  ASSERT_TRUE(RunUntilClosed());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Converter.Session(i).TaskIndex, i);
  EXPECT_EQ(NameOf(1), "t2");
  EXPECT_EQ(NameOf(2), "t3");
  EXPECT_EQ(std::count(namesAtEnd.begin(), namesAtEnd.end(), "t1"), 0);
  std::vector<TTerminate> ends(Events.Terminates.begin(), Events.Terminates.end() - 1);
  std::sort(ends.begin(), ends.end(), [](auto& a, auto& b) { return a.Index < b.Index; });
  EXPECT_EQ(ends, (std::vector<TTerminate>{{0, true}, {1, true}, {2, true}}));
}

TEST_F(PausedRun, DeletingARunningTaskLetsTheRunGoOnWithTheOthers) {
  for (const char* name : {"t0", "t1", "t2"})
    AddConvertibleTask(name);
  ASSERT_TRUE(StartPaused(1));
  std::vector<std::string> endedNames;
  Events.Probe = [&](int index, const std::string& msg) {
    if (index >= 0 && msg.empty() && !Converter.Session(index).Running())
      endedNames.push_back(NameOf(index));
  };
  Converter.DeleteTask(0);
  Converter.Resume();
  ASSERT_TRUE(RunUntilClosed());
  // The deleted task raised nothing; the others kept their order.
  EXPECT_EQ(Events.Terminates, (std::vector<TTerminate>{{0, true}, {1, true}, {-1, true}}));
  EXPECT_EQ(std::count(endedNames.begin(), endedNames.end(), "t0"), 0);
  EXPECT_EQ(NameOf(0), "t1");
}

TEST_F(PausedRun, ClearTasksEndsTheRunWithoutFurtherEvents) {
  for (const char* name : {"a", "b", "c"})
    AddConvertibleTask(name);
  ASSERT_TRUE(StartPaused(2));
  Converter.ClearTasks();
  EXPECT_EQ(Converter.TaskCount(), 0);
  ASSERT_TRUE(Loop.RunUntilIdle(kHungRun));
  EXPECT_TRUE(Events.Read<bool>([&] { return Events.Terminates.empty(); }));
}

// The two running tasks have written pictures and stand paused when the
// converter goes: it stops them and waits, so once it is gone their files
// are closed and in place (they open and decode) and nothing half-written is
// left; the third task never began.
TEST_F(ConverterFixture, DestroyingTheConverterStopsAndWaitsForItsRuns) {
  testsupport::TTempDir inputs;
  clipgen::TClipSpec spec = testsupport::SmallClip("avi");
  spec.DurationSeconds = 30; // runs for a while even when alone on the machine
  const std::string input = testsupport::MakeClip(inputs, "long.avi", spec);
  platform::TEventLoop loop;
  auto converter = std::make_unique<TAVConverter>(loop);
  converter->SetProgressInterval(100ms);
  TEventRecorder events;
  events.Attach(*converter, &loop);
  converter::TOutputOptions output;
  converter::InitOutputOptions(output);
  output.VideoCodec = "mpeg4";
  output.AudioCodec = "mp2";
  for (const char* name : {"a.avi", "b.avi", "c.avi"}) {
    const int index = converter->AddTask(input);
    ASSERT_TRUE(converter->SetTaskOutput(index, Dir.File(name), output)) << converter->LastError();
  }
  converter->Start(2);
  ASSERT_TRUE(loop.RunUntil(
      [&] { return events.Read<bool>([&] { return events.ProgressTasks.size() == 2; }); },
      kHungRun));
  converter->Pause();
  ASSERT_TRUE(converter->Session(0).WaitForPause(kHungRun));
  ASSERT_TRUE(converter->Session(1).WaitForPause(kHungRun));
  converter.reset();
  ASSERT_TRUE(loop.RunUntilIdle(kHungRun));
  EXPECT_TRUE(events.Read<bool>([&] { return events.Terminates.empty(); }));
  for (const char* name : {"a.avi", "b.avi"}) {
    SCOPED_TRACE(name);
    const testsupport::TMediaInfo written = testsupport::ProbeMedia(Dir.File(name));
    EXPECT_EQ(written.Format, "avi");
    const testsupport::TStreamInfo* video = written.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_GT(video->DecodedFrames, 0);
    EXPECT_EQ(video->DecodeErrors, 0);
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.avi", "b.avi"}));
}

} // namespace
