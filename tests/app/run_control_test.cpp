#include "app/batch_progress.h"
#include "app/row_status.h"
#include "tests/app/main_window_fixture.h"

#include "tests/support/media_probe.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace apptest {
namespace {

constexpr char kCompletion[] = "Congratulations! The conversion has been complete.\r\nPlease check "
                               "your specified output folder for the converted file(s).";

std::string JoinedWithCrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

TEST_F(MainWindowFixture, StartWithAnEmptyListChangesNothing) {
  Model.Start();
  EXPECT_EQ(Model.RunState(), TRunState::rsIdle);
  EXPECT_EQ(Model.StartButtonTag(), 0);
  EXPECT_TRUE(Model.StartVisible());
  EXPECT_EQ(Model.CompletedCount(), 0);
}

TEST_F(MainWindowFixture, StartPauseStartResumesTheSameRun) {
  Add({Clip("a.avi"), Clip("b.avi")});
  Settings.ThreadCount = 1;
  Model.Start();
  EXPECT_EQ(Model.RunState(), TRunState::rsRunning);
  EXPECT_EQ(Model.StartButtonTag(), 3);
  EXPECT_TRUE(Model.PauseVisible());
  EXPECT_EQ(Model.CompletedCount(), 1);

  Model.Pause();
  EXPECT_EQ(Model.RunState(), TRunState::rsPaused);
  EXPECT_EQ(Model.StartButtonTag(), 3);
  EXPECT_TRUE(Model.StartVisible());
  Model.REDARProgress(0, 25, 25, 1000, 2, 200, 4096, 1000); // task 0 at 100 percent
  EXPECT_EQ(Model.CompletedCount(), 2);

  Model.Start();
  EXPECT_EQ(Model.RunState(), TRunState::rsRunning);
  EXPECT_EQ(Model.StartButtonTag(), 0);
  EXPECT_EQ(Model.CompletedCount(), 2);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(View.Messages, (std::vector<TMessage>{{kCompletion, "Kelvaro Video Converter"}}));
}

// Reports in order on one task, each with the task's figures after it.
TEST_F(MainWindowFixture, ProgressReportsGiveTheTasksFigures) {
  Add({Clip("a.avi")});
  Model.Start(); // the task waits for the main thread to start it
  const int64_t inputMs = Model.Row(0).InputDurationUs / 1000;
  const struct {
    int Fps, CurrentMs;
    int64_t Size;
    int TotalMs;
    int Percent, FpsKept;
    int64_t ExpectedMs;
  } reports[] = {
      {12, 30000, 1572864, 60000, 50, 12, 60000},
      {0, 1999, 1572864, 60000, 3, 12, 60000},          // fps 0 keeps the last figure
      {25, 59400, 1572864, 60000, 100, 25, 60000},      // 99 is taken as 100
      {25, 59999, 1572864, 0, 100, 25, inputMs},        // no expected length
      {25, 30000000, 1572864, 36000000, 83, 25, 36000000}, // past 32 bits
  };
  for (const auto& r : reports) {
    Model.REDARProgress(0, 100, r.Fps, r.CurrentMs, 2, 200, r.Size, r.TotalMs);
    const app::TTaskStatus task = Model.TaskStatus(0);
    EXPECT_EQ(task.State, app::TTaskState::tsRunning) << r.CurrentMs;
    EXPECT_TRUE(task.Reported);
    EXPECT_EQ(task.Percent, r.Percent) << r.CurrentMs;
    EXPECT_EQ(task.FPS, r.FpsKept) << r.CurrentMs;
    EXPECT_EQ(task.Progress.ConvertedMs, r.CurrentMs);
    EXPECT_EQ(task.Progress.FramesPerSecond, r.Fps);
    EXPECT_EQ(task.Progress.WrittenBytes, r.Size);
    EXPECT_EQ(task.ExpectedLengthMs, r.ExpectedMs) << r.CurrentMs;
  }
  // The task was counted once, at its first report that reached 100 percent.
  EXPECT_EQ(Model.CompletedCount(), 2);
  EXPECT_EQ(Model.CompletedKeys(), (std::vector<std::string>{"0"}));
  Model.Stop();
}

TEST_F(MainWindowFixture, LogEventsBecomeNumberedLines) {
  Model.REDARLog(1, converter::TLogLevel::llInfo, "Stream mapping:");
  Model.REDARLog(-1, converter::TLogLevel::llError, "no task");
  EXPECT_EQ(Model.LogLines().Lines(),
            (std::vector<std::string>{"#1.2: Stream mapping:", "#-1.1: no task"}));
}

// Each task counts once toward the end of the run, and the run ends when
// both have closed their files: one message, two complete outputs.
class TwoTaskRun : public MainWindowFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoTaskRun, EndsOnceWithBothOutputsComplete) {
  Settings.ThreadMode = GetParam();
  Settings.ThreadCount = 2;
  Add({Clip("a.avi"), Clip("b.mp4", "mp4")});
  Model.Start();
  ASSERT_TRUE(RunToEnd());
  ASSERT_TRUE(Loop.RunUntilIdle(kHungRun));

  EXPECT_EQ(View.Messages, (std::vector<TMessage>{{kCompletion, "Kelvaro Video Converter"}}));
  EXPECT_EQ(Model.StartButtonTag(), 0);
  EXPECT_TRUE(Model.StartVisible());
  EXPECT_EQ(Model.CompletedCount(), 3);
  std::vector<std::string> keys = Model.CompletedKeys();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"0", "1"}));
  for (const char* output : {"a(new).avi", "b(new).avi"}) {
    const testsupport::TMediaInfo info = testsupport::ProbeMedia(Dir.File(output));
    EXPECT_NEAR(info.DurationSeconds, 1.0, 0.1) << output;
    ASSERT_NE(info.First(AVMEDIA_TYPE_VIDEO), nullptr) << output;
    EXPECT_EQ(info.First(AVMEDIA_TYPE_VIDEO)->DecodeErrors, 0) << output;
  }
  for (int i = 0; i < Model.RowCount(); ++i) {
    EXPECT_EQ(Model.TaskStatus(i).Percent, 100) << i;
    EXPECT_EQ(Model.TaskStatus(i).State, app::TTaskState::tsFinished) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(ThreadModes, TwoTaskRun, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Workers" : "OneAtATime"; });

// A task that fails does not keep the run going for ever: it ends, names the
// file and says where the log is.
TEST_F(MainWindowFixture, RunWithAFailingTaskEndsAndNamesIt) {
  clipgen::TClipSpec silent = testsupport::SmallClip("avi");
  silent.Audio = false;
  View.Format = "wma"; // a video without sound gives an audio file with nothing in it
  Add({Clip("good.avi"), testsupport::MakeClip(Dir, "silent.avi", silent)});
  ASSERT_EQ(Model.RowCount(), 2);
  Model.Start();
  ASSERT_TRUE(RunToEnd());

  const std::string log = ProgramFolder + "ConvertLog.log";
  EXPECT_EQ(View.Messages,
            (std::vector<TMessage>{{"The conversion has ended, but 1 of 2 file(s) could not be "
                                    "converted:\r\nsilent.avi: Output file does not contain any "
                                    "stream\r\nThe log file " +
                                        log + " tells why.",
                                    "Kelvaro Video Converter"}}));
  EXPECT_EQ(testsupport::ReadWholeFile(log), JoinedWithCrLf(Model.LogLines().Lines()));
  EXPECT_EQ(Model.StartButtonTag(), 0);
  EXPECT_EQ(Model.TaskStatus(0).Percent, 100);
}

// After a stop, Start converts the rows that have not converted: the
// stopped one from its beginning, under the next name since its stopped run
// kept a partial file, and the one the stop kept from its turn; the
// converted one is left alone. Each row tells how it stands.
TEST_F(MainWindowFixture, StartAfterAStopConvertsTheRowsThatHaveNotConverted) {
  Settings.ThreadMode = true;
  Settings.ThreadCount = 1;
  Add({Clip("done.avi"), Clip("stopped.avi"), Clip("waiting.avi")});
  ASSERT_EQ(Model.RowCount(), 3);
  // The second file is read at its own speed, so the stop finds it writing.
  Model.REDAR().Session(1).InputOptions.ExtraOptions = "re";
  Model.REDAR().SetProgressInterval(100ms);
  Model.Start();
  ASSERT_TRUE(
      Loop.RunUntil([&] { return Model.TaskStatus(1).Progress.ConvertedMs > 0; }, kHungRun));
  Model.Stop();
  EXPECT_FALSE(Model.CanStart()); // until the stopped file has ended
  ASSERT_TRUE(Loop.RunUntil([&] { return Model.CanStart(); }, kHungRun));

  const struct {
    app::TTaskState State;
    const char* Row;
  } afterStop[] = {{app::TTaskState::tsFinished, "Converted"},
                   {app::TTaskState::tsStopped, "Stopped (partial file kept)"},
                   {app::TTaskState::tsNotStarted, "Not started"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Model.TaskStatus(i).State, afterStop[i].State) << "row " << i;
    EXPECT_EQ(app::RowStatus(Model.TaskStatus(i), Model.RunState()).Text, afterStop[i].Row)
        << "row " << i;
  }
  const std::string partial = testsupport::ReadWholeFile(Dir.File("stopped(new).avi"));
  const std::string converted = testsupport::ReadWholeFile(Dir.File("done(new).avi"));
  ASSERT_FALSE(partial.empty());

  Model.Start();
  EXPECT_EQ(Model.RunState(), TRunState::rsRunning);
  EXPECT_EQ(Model.Row(1).OutputFileName, Dir.File("stopped(new1).avi"));
  EXPECT_EQ(Model.TaskStatus(1).Percent, -1); // its figures start afresh
  EXPECT_EQ(Model.TaskStatus(0).Percent, 100);
  EXPECT_EQ(Model.TaskStatus(0).State, app::TTaskState::tsFinished);
  EXPECT_EQ(Model.TaskStatus(2).State, app::TTaskState::tsWaiting);
  ASSERT_TRUE(RunToEnd());

  EXPECT_EQ(View.Messages, (std::vector<TMessage>{{kCompletion, "Kelvaro Video Converter"}}));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Model.TaskStatus(i).State, app::TTaskState::tsFinished) << "row " << i;
  EXPECT_EQ(testsupport::ReadWholeFile(Dir.File("stopped(new).avi")), partial);
  EXPECT_EQ(testsupport::ReadWholeFile(Dir.File("done(new).avi")), converted);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("done(new1).avi")));
  for (const char* whole : {"stopped(new1).avi", "waiting(new).avi"}) {
    const testsupport::TMediaInfo info = testsupport::ProbeMedia(Dir.File(whole));
    EXPECT_NEAR(info.DurationSeconds, 1.0, 0.1) << whole;
  }
  // Every file has converted now: there is nothing left to start.
  EXPECT_FALSE(Model.CanStart());
  Model.Start();
  EXPECT_EQ(View.Messages.back(),
            (TMessage{"The files in the list have been converted already.\r\nPlease add the "
                      "files you want to convert.",
                      "Kelvaro Video Converter"}));
}

TEST_F(MainWindowFixture, ClosingDuringARunStopsItAndSavesTheWholeLog) {
  Add({Clip("a.avi"), Clip("b.avi")});
  testsupport::WriteTextFile(ProgramFolder + "ConvertLog.log", "an older log\r\n");
  Model.Start();
  // Asked first; Cancel (or dismissing the question) keeps the run going.
  for (const int cancel : {1, -1}) {
    View.AskAnswer = cancel;
    EXPECT_FALSE(Model.Close());
    EXPECT_NE(Model.RunState(), TRunState::rsIdle);
    EXPECT_TRUE(Model.REDAR().OnTerminate());
  }
  ASSERT_EQ(View.QuestionButtons.size(), 2u);
  EXPECT_EQ(View.QuestionButtons[0], (std::vector<std::string>{"Stop all and close", "Cancel"}));
  View.AskAnswer = 0;
  EXPECT_TRUE(Model.Close());

  EXPECT_EQ(Model.RunState(), TRunState::rsIdle);
  EXPECT_FALSE(Model.REDAR().OnLog());
  EXPECT_FALSE(Model.REDAR().OnTaskProgress());
  EXPECT_FALSE(Model.REDAR().OnTerminate());
  const std::string saved = testsupport::ReadWholeFile(ProgramFolder + "ConvertLog.log");
  EXPECT_EQ(saved, JoinedWithCrLf(Model.LogLines().Lines()));
  EXPECT_NE(saved.find("\r\n***File loaded.\r\n\r\n"), std::string::npos) << saved;
  EXPECT_TRUE(View.Messages.empty());
}

// Where the program folder cannot be written to (an installed program) the
// log goes to the user's data folder and says so; where nothing can be
// written the window still closes.
TEST_F(MainWindowFixture, LogGoesToTheDataFolderOrClosesWithout) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string previous = saved ? saved : "";
  struct TRestore {
    const char* Saved;
    std::string Previous;
    ~TRestore() {
      if (Saved)
        setenv("XDG_DATA_HOME", Previous.c_str(), 1);
      else
        unsetenv("XDG_DATA_HOME");
    }
  } restore{saved, previous};

  std::filesystem::remove_all(ProgramFolder); // a folder that cannot be written to
  setenv("XDG_DATA_HOME", Dir.File("data").c_str(), 1);
  Model.REDARLog(-1, converter::TLogLevel::llInfo, "a line");
  EXPECT_TRUE(Model.Close());
  const std::string log = Dir.File("data/kelvaro-video-converter/ConvertLog.log");
  EXPECT_EQ(Model.LogFilePath(), log);
  EXPECT_EQ(testsupport::ReadWholeFile(log),
            "#-1.2: a line\r\n***The program folder '" + ProgramFolder +
                "' cannot be written to; the log file is '" + log + "'.\r\n");

  testsupport::WriteTextFile(Dir.File("plain"), "");
  setenv("XDG_DATA_HOME", Dir.File("plain/data").c_str(), 1); // under a file: cannot exist
  EXPECT_TRUE(Model.Close());
  ASSERT_EQ(View.Messages.size(), 1u);
  EXPECT_TRUE(View.Messages[0].Text.starts_with("The log could not be saved: Could not write the "
                                                "log file '" +
                                                Dir.File("plain/data/kelvaro-video-converter/"
                                                         "ConvertLog.log") +
                                                "': "))
      << View.Messages[0].Text;
}

// How each task of a run ended, with the reason of a failure, which is in
// the task's log too.
class TaskOutcomes : public MainWindowFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(TaskOutcomes, TellFinishedAndFailedTasksWithTheReason) {
  Settings.ThreadMode = GetParam();
  clipgen::TClipSpec silent = testsupport::SmallClip("avi");
  silent.Audio = false;
  View.Format = "wma"; // a video without sound gives an audio file with nothing in it
  Add({Clip("good.avi"), testsupport::MakeClip(Dir, "bad.avi", silent)});
  EXPECT_EQ(Model.TaskStatus(0).State, app::TTaskState::tsWaiting);
  Model.Start();
  ASSERT_TRUE(RunToEnd());

  const app::TTaskStatus good = Model.TaskStatus(0);
  EXPECT_EQ(good.State, app::TTaskState::tsFinished);
  EXPECT_EQ(good.Percent, 100);
  EXPECT_EQ(good.Progress.WrittenBytes, std::filesystem::file_size(Dir.File("good(new).wma")));
  EXPECT_NEAR(good.Progress.TotalOutputMs, 1000, 100);
  EXPECT_EQ(good.ExpectedLengthMs, good.Progress.TotalOutputMs);
  const app::TTaskStatus bad = Model.TaskStatus(1);
  EXPECT_EQ(bad.State, app::TTaskState::tsFailed);
  ASSERT_TRUE(bad.Outcome);
  EXPECT_EQ(bad.Outcome->Reason, "Output file does not contain any stream");
  EXPECT_EQ(bad.Outcome->OutputFileName, "");
  ASSERT_TRUE(good.Outcome);
  EXPECT_EQ(good.Outcome->OutputFileName, Dir.File("good(new).wma"));
  EXPECT_EQ(good.Outcome->WrittenBytes, std::filesystem::file_size(Dir.File("good(new).wma")));
  const std::vector<std::string> lines = Model.LogLines().Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "#1.1: " + bad.Outcome->Reason), lines.end());
}

INSTANTIATE_TEST_SUITE_P(ThreadModes, TaskOutcomes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Workers" : "OneAtATime"; });

// A stop asked for from another thread (a termination signal) ends the
// running task as stopped with its output closed; the task that had not
// begun stays waiting and writes nothing.
TEST_F(MainWindowFixture, StopFromAnotherThreadEndsTheRunningTaskAsStopped) {
  clipgen::TClipSpec spec = testsupport::SmallClip("mp4");
  spec.DurationSeconds = 10;
  const std::string first = testsupport::MakeClip(Dir, "first.mp4", spec);
  Add({first, Clip("second.avi")});
  Settings.ThreadMode = true;
  Settings.ThreadCount = 1;
  Model.Start();
  ASSERT_TRUE(Loop.RunUntil([&] { return Model.REDAR().Session(0).Running(); }, kHungRun));
  // The worker has begun, and waits at its pause gate before it can finish.
  Model.Pause();
  ASSERT_EQ(Model.TaskStatus(0).State, app::TTaskState::tsRunning);
  std::thread([this] { Model.RequestStop(); }).join();
  ASSERT_TRUE(RunToEnd());
  Model.WaitForTasksToEnd();
  ASSERT_TRUE(Loop.RunUntilIdle(kHungRun)); // their ends are told

  EXPECT_EQ(Model.TaskStatus(0).State, app::TTaskState::tsStopped);
  EXPECT_EQ(Model.TaskStatus(0).Outcome->Reason, "");
  EXPECT_EQ(Model.TaskStatus(1).State, app::TTaskState::tsNotStarted);
  // Stopped before its first packet, the run keeps no file; stopped later,
  // it keeps one that decodes.
  if (std::filesystem::exists(Dir.File("first(new).avi"))) {
    const testsupport::TMediaInfo stopped = testsupport::ProbeMedia(Dir.File("first(new).avi"));
    for (const testsupport::TStreamInfo& stream : stopped.Streams)
      EXPECT_EQ(stream.DecodeErrors, 0);
  }
  EXPECT_TRUE(View.Messages.empty()); // a stopped run is no completed run
}

} // namespace
} // namespace apptest

namespace {

using BatchFigures = apptest::MainWindowFixture;

// The batch's figures come from the model's own rows and reports: a 1 s
// file done and a 30 s file at 40 % are 41 % of the batch.
TEST_F(BatchFigures, WeighEachFileByItsLength) {
  Add({Clip("short.avi"), Clip("long.avi")}); // nothing converts until the main thread starts it
  Model.Start();
  Model.REDARProgress(0, 25, 25, 1000, 2, 300, 50000, 1000);
  Model.REDARProgress(1, 300, 25, 12000, 2, 300, 600000, 30000);
  app::TBatchProgress progress;
  const auto now = app::TBatchProgress::TClock::now();
  progress.Observe(Model.RunState(), now);
  EXPECT_EQ(progress.StatusText(app::TBatchProgress::Items(Model), now),
            "Converting: 41% of the batch, estimating the time left");
  Model.Stop();
}

} // namespace
