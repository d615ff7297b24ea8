// Stop, pause and resume at random moments of a batch on two workers: a
// hundred of them, drawn from a seed that the test prints (KV_STRESS_SEED
// repeats a run), must leave no hang, no sanitizer report and no broken or
// half-made file: every task ends once, a task nobody stopped finishes with
// a whole output, and every output is absent or a file that opens and
// decodes. Between the commands the main thread runs its queue or not, at
// random: while it does not, no task starts, however many end (a task's end
// starts the next only through the dispatcher on the main thread).
#include "tests/converter/converter_fixture.h"
#include "tests/support/media_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>

namespace {

using namespace convertertest;
namespace fs = std::filesystem;

constexpr int kTasks = 6;
constexpr int kWorkers = 2;
constexpr int kActions = 100;

unsigned StressSeed() {
  if (const char* given = std::getenv("KV_STRESS_SEED"))
    return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  return std::random_device{}();
}

class StopPauseStress : public ConverterFixture {
protected:
  // A task read at the clip's own speed, so that each lasts about a second
  // and the commands land inside runs whatever the build's speed.
  void AddPacedTask(int number) {
    converter::TInputOptions input;
    input.FileName = "task" + std::to_string(number);
    input.ExtraOptions = "re";
    const int index = Converter.AddTask(InputClip(), input);
    ASSERT_EQ(index, number) << Converter.LastError();
    converter::TOutputOptions output;
    converter::InitOutputOptions(output);
    output.OutputFormat = "avi";
    output.VideoCodec = "mpeg4";
    output.AudioCodec = "mp2";
    ASSERT_TRUE(Converter.SetTaskOutput(index, OutputOf(number), output)) << Converter.LastError();
  }
  std::string OutputOf(int number) { return Dir.File("task" + std::to_string(number) + ".avi"); }

  // The gap before the next command: until a few more events have come (a
  // progress step, a log line, an end), or a short random time when none do
  // (every running task paused); with the main thread running its queue or
  // not. Returns the tasks that started in a gap without it.
  std::set<int> Gap(std::mt19937& random) {
    const std::size_t events = random() % 4;
    const auto longest = std::chrono::milliseconds(random() % 40);
    const std::size_t wanted =
        Events.Read<std::size_t>([&] { return Events.EventIndices.size(); }) + events;
    const auto enough = [&] { return Events.EventIndices.size() >= wanted; };
    if (random() % 2 == 0) {
      Loop.RunUntil([&] { return Events.Read<bool>(enough); }, longest);
      return {};
    }
    const std::set<int> before = RunningTasks();
    {
      std::unique_lock lock(Events.Lock);
      Events.Changed.wait_for(lock, longest, enough);
    }
    std::set<int> started;
    for (const int task : RunningTasks())
      if (!before.count(task))
        started.insert(task);
    return started;
  }
  std::set<int> RunningTasks() {
    std::set<int> running;
    for (int i = 0; i < kTasks; ++i)
      if (Converter.Session(i).Running())
        running.insert(i);
    return running;
  }

  std::string RunState() {
    std::string state;
    for (int i = 0; i < kTasks; ++i)
      state += " task" + std::to_string(i) + (Converter.Session(i).Running() ? " running" : "") +
               (Converter.Session(i).StopRequested() ? " stopped" : "") + ";";
    Events.Read<int>([&] {
      for (const TTerminate& end : Events.Terminates)
        state += " ended(" + std::to_string(end.Index) + (end.Finished ? ", finished)" : ")");
      return 0;
    });
    return state;
  }
};

TEST_F(StopPauseStress, RandomStopsPausesAndResumesLeaveNoHangAndOnlyWholeOutputs) {
  const unsigned seed = StressSeed();
  std::cout << "Stop/pause/resume seed " << seed << " (KV_STRESS_SEED=" << seed
            << " repeats this run)" << std::endl;
  RecordProperty("seed", std::to_string(seed));
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  for (int i = 0; i < kTasks; ++i)
    AddPacedTask(i);
  Converter.SetProgressInterval(std::chrono::milliseconds(100));
  Converter.Start(kWorkers);

  std::set<int> stopped; // tasks given a Stop of their own
  for (int action = 0; action < kActions; ++action) {
    const int task = static_cast<int>(random() % kTasks);
    switch (random() % 12) {
    case 0:
      Converter.Session(task).Stop();
      stopped.insert(task);
      break;
    case 1:
    case 2:
    case 3:
    case 4:
      Converter.Session(task).Pause();
      break;
    case 5:
    case 6:
    case 7:
    case 8:
      Converter.Session(task).Resume();
      break;
    case 9:
    case 10:
      Converter.Pause();
      break;
    default:
      Converter.Resume();
      break;
    }
    for (const int task : Gap(random))
      ADD_FAILURE() << "task" << task << " started while the main thread did not run its queue";
  }
  Converter.Resume();
  ASSERT_TRUE(Loop.RunUntil([&] { return Events.Read<bool>([&] { return Events.RunClosed(); }); },
                            kHungRun))
      << "the run did not end:" << RunState();

  const std::vector<TTerminate> ends =
      Events.Read<std::vector<TTerminate>>([&] { return Events.Terminates; });
  for (int i = 0; i < kTasks; ++i) {
    SCOPED_TRACE("task" + std::to_string(i));
    int count = 0;
    bool finished = false;
    for (const TTerminate& end : ends)
      if (end.Index == i) {
        ++count;
        finished = end.Finished;
      }
    EXPECT_EQ(count, 1) << "each task ends once";
    if (!stopped.count(i)) {
      EXPECT_TRUE(finished) << "pauses and resumes alone must not spoil a run";
      EXPECT_TRUE(fs::exists(OutputOf(i)));
    }
  }

  for (const fs::directory_entry& entry : fs::directory_iterator(Dir.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.starts_with("task") && entry.path().extension() == ".avi")
        << "left behind: " << name;
  }
  for (int i = 0; i < kTasks; ++i) {
    SCOPED_TRACE(OutputOf(i));
    if (!fs::exists(OutputOf(i)))
      continue;
    testsupport::TMediaInfo out;
    ASSERT_NO_THROW(out = testsupport::ProbeMedia(OutputOf(i)));
    ASSERT_FALSE(out.Streams.empty());
    int64_t packets = 0;
    for (const testsupport::TStreamInfo& stream : out.Streams) {
      packets += stream.Packets;
      EXPECT_EQ(stream.DecodeErrors, 0);
    }
    EXPECT_GT(packets, 0) << "an output that is kept holds media";
  }
}

} // namespace
