#include "engine/session.h"
#include "engine/worker_thread.h"
#include "platform/thread_id.h"
#include "tests/support/test_support.h"
#include "tools/clipgen/clip_generator.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

using engine::FFMpegException;
using engine::TCustomFFmpegHlpr;
using platform::TConvertPriority;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous bound that only a hung run reaches.
constexpr auto kHungRun = 120s;

// What the events of a session told, recorded on whichever thread raised them.
class TEventRecorder {
public:
  void Attach(TCustomFFmpegHlpr& session) {
    session.OnTerminate = [this](TCustomFFmpegHlpr& sender) {
      std::lock_guard lock(Lock);
      ++Terminations;
      FinishedOk = sender.FinishedOk;
      Running = sender.Running();
      TerminateThread = platform::CurrentThreadId();
      TerminateNice = getpriority(PRIO_PROCESS, static_cast<id_t>(TerminateThread));
      Changed.notify_all();
    };
    session.OnLog = [this](TCustomFFmpegHlpr&, int level, const std::string& text) {
      std::lock_guard lock(Lock);
      if (level == 0)
        Errors.push_back(text);
    };
  }
  bool WaitForTermination() {
    std::unique_lock lock(Lock);
    return Changed.wait_for(lock, kHungRun, [this] { return Terminations > 0; });
  }
  int TerminationCount() {
    std::lock_guard lock(Lock);
    return Terminations;
  }

  std::mutex Lock;
  std::condition_variable Changed;
  int Terminations = 0;
  bool FinishedOk = false;
  bool Running = true;
  uint32_t TerminateThread = 0;
  int TerminateNice = 0;
  std::vector<std::string> Errors;
};

// Sets `flag` once the calling thread has ended: its thread-locals are
// destroyed as it exits, after everything it ran.
void MarkThreadExit(std::atomic<bool>& flag) {
  struct TExitMark {
    std::atomic<bool>* Flag = nullptr;
    ~TExitMark() {
      if (Flag)
        *Flag = true;
    }
  };
  thread_local TExitMark mark;
  mark.Flag = &flag;
}

// Tells when the packet loop holds its first packet: with "dump" each packet
// is written to the library's log before it is handed on.
class TFirstPacketSeen {
public:
  TFirstPacketSeen() {
    Current = this;
    ff::av_log_set_callback(&TFirstPacketSeen::Callback);
  }
  ~TFirstPacketSeen() {
    ff::av_log_set_callback(ff::av_log_default_callback.Fn);
    Current = nullptr;
  }
  TFirstPacketSeen(const TFirstPacketSeen&) = delete;
  TFirstPacketSeen& operator=(const TFirstPacketSeen&) = delete;
  bool Wait() {
    std::unique_lock lock(Lock);
    return Changed.wait_for(lock, kHungRun, [this] { return Seen; });
  }

private:
  static void Callback(void*, int, const char* format, va_list) {
    if (!Current || !std::string_view(format).starts_with("stream #"))
      return;
    std::lock_guard lock(Current->Lock);
    Current->Seen = true;
    Current->Changed.notify_all();
  }
  static inline TFirstPacketSeen* Current = nullptr; // set while the worker runs
  std::mutex Lock;
  std::condition_variable Changed;
  bool Seen = false; // guarded by Lock
};

// A prepared session with an MPEG-2 clip opened for a stream copy into a
// Matroska file (which has a header, so even a run stopped before its first
// packet leaves a file); the run itself is left to each test.
class SessionRun : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::LoadLibrariesOrFail();
    clipgen::TClipSpec spec;
    spec.Container = "mpeg";
    spec.Width = 160;
    spec.Height = 120;
    spec.DurationSeconds = 10;
    clipgen::WriteClip(Input, spec);
    Session = std::make_unique<TCustomFFmpegHlpr>(CodecLock);
    Events.Attach(*Session);
  }

  // Opens the clip and creates the output; the session is ready to Start.
  void SetUpStreamCopy() {
    Session->Prepare();
    Session->SetVerbosity(0);
    ASSERT_TRUE(Session->OpenInputFile(Input)) << Session->ErrorText;
    Session->ApplyOptionLines("vcodec=copy\nacodec=copy");
    ASSERT_TRUE(Session->CreateOutputFile(Output)) << Session->ErrorText;
  }

  // Starts on a worker that stops at its pause gate before the first packet.
  engine::TFFmpegThread* StartPaused() {
    engine::TFFmpegThread* worker = Session->Start(true, TConvertPriority::tpNormal);
    if (!worker)
      return nullptr;
    Session->Pause();
    worker->Resume();
    return Session->WaitForPause(kHungRun) ? worker : nullptr;
  }

  std::uintmax_t OutputSize() const {
    std::error_code error;
    const auto size = fs::file_size(Output, error);
    return error ? 0 : size;
  }

  testsupport::TTempDir Dir;
  const std::string Input = Dir.File("clip.mpg");
  const std::string Output = Dir.File("copy.mkv");
  std::mutex CodecLock;
  TEventRecorder Events;
  std::unique_ptr<TCustomFFmpegHlpr> Session;
};

TEST_F(SessionRun, StartWithoutFilesEndsTheRunAndRaises) {
  struct Case {
    const char* Name;
    bool WithOutput;
    bool Threaded;
    const char* Message;
  } cases[] = {
      {"no output", false, false, "Must supply at least one output file"},
      {"no output, threaded", false, true, "Must supply at least one output file"},
      {"no input", true, false, "Must supply at least one input file"},
      {"no input, threaded", true, true, "Must supply at least one input file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Session = std::make_unique<TCustomFFmpegHlpr>(CodecLock);
    Events.Terminations = 0;
    Events.Attach(*Session);
    Session->Prepare();
    if (c.WithOutput) {
      ASSERT_TRUE(Session->CreateOutputFile(Output)) << Session->ErrorText;
    }
    // A success left from an earlier run must not be reported again.
    Session->FinishedOk = true;

    try {
      Session->Start(c.Threaded, TConvertPriority::tpNormal);
      ADD_FAILURE() << "Start did not raise";
    } catch (const FFMpegException& error) {
      EXPECT_STREQ(error.what(), c.Message);
    }
    EXPECT_EQ(Events.TerminationCount(), 1);
    EXPECT_FALSE(Events.FinishedOk);
    EXPECT_FALSE(Events.Running);
    EXPECT_TRUE(Session->StopRequested());
    EXPECT_EQ(Session->WorkerThread(), nullptr);
    EXPECT_EQ(Session->OutputFileCount, 0);
    // The output was opened, never written: it is removed with the session's files.
    EXPECT_FALSE(fs::exists(Output));
  }
}

TEST_F(SessionRun, AThreadedRunReportsItsEndOnTheWorkerAtItsPriority) {
  SetUpStreamCopy();
  engine::TFFmpegThread* worker = Session->Start(true, TConvertPriority::tpLower);
  ASSERT_NE(worker, nullptr);
  const uint32_t workerId = worker->ThreadID();
  worker->Resume();

  ASSERT_TRUE(Events.WaitForTermination());
  Session->StopAndWait();
  EXPECT_EQ(Events.TerminationCount(), 1);
  EXPECT_TRUE(Events.FinishedOk);
  EXPECT_FALSE(Events.Running);
  EXPECT_EQ(Events.TerminateThread, workerId);
  EXPECT_NE(Events.TerminateThread, platform::CurrentThreadId());
  // Five steps below the tests' own nice value (0 unless run under `nice`).
  EXPECT_EQ(Events.TerminateNice, std::min(getpriority(PRIO_PROCESS, 0) + 5, 19));
  EXPECT_EQ(Session->WorkerThread(), nullptr);
  EXPECT_GT(OutputSize(), 0u);
}

TEST_F(SessionRun, ASecondStartIsRefusedWhileRunningAndAfterTheEnd) {
  SetUpStreamCopy();
  engine::TFFmpegThread* worker = StartPaused();
  ASSERT_NE(worker, nullptr);

  EXPECT_EQ(Session->Start(true, TConvertPriority::tpNormal), nullptr);
  EXPECT_EQ(Session->Start(false, TConvertPriority::tpNormal), nullptr);
  EXPECT_EQ(Session->WorkerThread(), worker);
  EXPECT_TRUE(Session->Running());

  Session->Resume();
  ASSERT_TRUE(Events.WaitForTermination());
  Session->StopAndWait();
  EXPECT_TRUE(Events.FinishedOk);

  // Ended and not prepared again: refused, nothing raised, no event.
  EXPECT_EQ(Session->Start(true, TConvertPriority::tpNormal), nullptr);
  EXPECT_EQ(Session->Start(false, TConvertPriority::tpNormal), nullptr);
  EXPECT_EQ(Events.TerminationCount(), 1);
  EXPECT_EQ(Session->WorkerThread(), nullptr);

  // Prepared again, it takes a start (which fails for want of files).
  Session->Prepare();
  EXPECT_THROW(Session->Start(false, TConvertPriority::tpNormal), FFMpegException);
  EXPECT_EQ(Events.TerminationCount(), 2);
}

TEST_F(SessionRun, StopLetsAPausedWorkerEnd) {
  SetUpStreamCopy();
  ASSERT_NE(StartPaused(), nullptr);
  // Held at the gate: the run cannot end by itself.
  EXPECT_EQ(Events.TerminationCount(), 0);

  Session->Stop();
  ASSERT_TRUE(Events.WaitForTermination());
  Session->StopAndWait();
  EXPECT_EQ(Events.TerminationCount(), 1);
  EXPECT_FALSE(Events.FinishedOk);
  EXPECT_TRUE(Events.Errors.empty()) << Events.Errors.front();
  // Stopped at the gate before its first packet, the run made nothing to
  // keep: no file without media is left.
  EXPECT_FALSE(fs::exists(Output));
}

TEST_F(SessionRun, ResumeLetsAPausedWorkerRunToTheEnd) {
  SetUpStreamCopy();
  ASSERT_NE(StartPaused(), nullptr);

  Session->Resume();
  EXPECT_FALSE(Session->WaitForPause(0ms));
  ASSERT_TRUE(Events.WaitForTermination());
  Session->StopAndWait();
  EXPECT_EQ(Events.TerminationCount(), 1);
  EXPECT_TRUE(Events.FinishedOk);
}

TEST_F(SessionRun, DestroyWaitsForTheWorkerWhateverItIsDoing) {
  enum class TWorkerState { wsNeverResumed, wsPaused, wsRunning };
  for (TWorkerState state :
       {TWorkerState::wsNeverResumed, TWorkerState::wsPaused, TWorkerState::wsRunning}) {
    SCOPED_TRACE(static_cast<int>(state));
    Session = std::make_unique<TCustomFFmpegHlpr>(CodecLock);
    Events.Terminations = 0;
    Events.Attach(*Session);
    fs::remove(Output);
    SetUpStreamCopy();
    // The handler is in place before the worker may run: a short copy can
    // end as soon as it is let go, and the worker reads the handler then.
    std::atomic<bool> workerExited{false};
    Session->OnTerminate = [recorded = Session->OnTerminate, &workerExited](TCustomFFmpegHlpr& s) {
      recorded(s);
      MarkThreadExit(workerExited);
    };
    if (state == TWorkerState::wsPaused) {
      ASSERT_NE(StartPaused(), nullptr);
    } else {
      engine::TFFmpegThread* worker = Session->Start(true, TConvertPriority::tpNormal);
      ASSERT_NE(worker, nullptr);
      if (state == TWorkerState::wsRunning)
        worker->Resume();
    }


    Session.reset();
    // The worker ended (and said so) before the session was freed, and its
    // thread is joined, not left to finish on its own; its temporary file is
    // gone: a run stopped before its first packet keeps no output, one
    // stopped later keeps a finished one.
    EXPECT_EQ(Events.TerminationCount(), 1);
    EXPECT_TRUE(workerExited);
    for (const fs::directory_entry& entry : fs::directory_iterator(Dir.Path()))
      EXPECT_TRUE(entry.path() == Input || entry.path() == Output) << entry.path();
    if (state != TWorkerState::wsRunning) {
      EXPECT_FALSE(fs::exists(Output));
    }
  }
}

// An input read at its native speed whose clock runs 1000 s ahead: its first
// packet would wait that long. A stop or a pause given while the worker holds
// that packet ends the wait at once.
TEST_F(SessionRun, StopAndPauseEndTheRateEmulationWait) {
  for (bool pauseFirst : {false, true}) {
    SCOPED_TRACE(pauseFirst ? "pause, then stop" : "stop");
    Session = std::make_unique<TCustomFFmpegHlpr>(CodecLock);
    Events.Terminations = 0;
    Events.Attach(*Session);
    Session->Prepare();
    Session->SetVerbosity(0);
    Session->ApplyOptionLines("re\nitsoffset=1000\ndump");
    ASSERT_TRUE(Session->OpenInputFile(Input)) << Session->ErrorText;
    Session->ApplyOptionLines("vcodec=copy\nacodec=copy");
    ASSERT_TRUE(Session->CreateOutputFile(Output)) << Session->ErrorText;
    TFirstPacketSeen firstPacket;
    engine::TFFmpegThread* worker = Session->Start(true, TConvertPriority::tpNormal);
    ASSERT_NE(worker, nullptr);
    worker->Resume();
    ASSERT_TRUE(firstPacket.Wait());

    if (pauseFirst) {
      Session->Pause();
      EXPECT_TRUE(Session->WaitForPause(kHungRun));
      EXPECT_EQ(Events.TerminationCount(), 0);
    }
    Session->Stop();
    ASSERT_TRUE(Events.WaitForTermination());
    Session->StopAndWait();
    EXPECT_FALSE(Events.FinishedOk);
  }
}

TEST_F(SessionRun, AFailedRunCleansUpAndEndsOnEitherThread) {
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "on the caller's thread");
    Session = std::make_unique<TCustomFFmpegHlpr>(CodecLock);
    Events.Terminations = 0;
    Events.Errors.clear();
    Events.Attach(*Session);
    SetUpStreamCopy();
    // One map for two output streams: the set-up refuses before any header.
    Session->StreamMapCount = 1;

    const std::string message = "Number of stream maps must match number of output streams";
    if (threaded) {
      engine::TFFmpegThread* worker = Session->Start(true, TConvertPriority::tpNormal);
      ASSERT_NE(worker, nullptr);
      worker->Resume();
      ASSERT_TRUE(Events.WaitForTermination());
      Session->StopAndWait();
      // Nothing else reports a worker's failure: it is logged and kept.
      EXPECT_EQ(Events.Errors, std::vector<std::string>{message});
      EXPECT_EQ(Session->ErrorText, message);
    } else {
      try {
        Session->Start(false, TConvertPriority::tpNormal);
        ADD_FAILURE() << "Start did not raise";
      } catch (const FFMpegException& error) {
        EXPECT_EQ(error.what(), message);
      }
    }
    EXPECT_EQ(Events.TerminationCount(), 1);
    EXPECT_FALSE(Events.FinishedOk);
    EXPECT_EQ(Session->InputFileCount, 0);
    EXPECT_EQ(Session->OutputFileCount, 0);
    EXPECT_FALSE(fs::exists(Output)) << "the empty output was kept";
  }
}

TEST(SessionWithoutLibraries, CanBeMadeResetAndFreed) {
  medialib::UnloadMediaLibraries();
  std::mutex codecLock;
  {
    TCustomFFmpegHlpr session(codecLock);
    session.Prepare(); // does nothing without the libraries
    session.AudioSampleRate = 8000;
    session.ResetOptions();
    session.FreeAll();
    EXPECT_EQ(session.CodecDefaults[AVMEDIA_TYPE_VIDEO], nullptr);
    EXPECT_EQ(session.AudioSampleRate, 44100);
  }
  testsupport::LoadLibrariesOrFail();
}

TEST(SessionDefaults, ResetOptionsRestoresEveryDefault) {
  testsupport::LoadLibrariesOrFail();
  std::mutex codecLock;
  TCustomFFmpegHlpr session(codecLock);
  session.Prepare();
  session.FramePixFmt = 3;
  session.MaxFrames[1] = 10;
  session.AudioQScale = 2;
  session.Verbose = 2;
  session.VideoSize = 1000;
  session.FramesDup = 4;
  session.TotalOutputDuration = 5000;
  session.PadColor = {1, 2, 3};
  session.VideoCodecName = "mpeg4";
  session.ProgressInterval = std::chrono::microseconds(7);
  session.SwsFlags = SWS_POINT;
  session.ResetOptions();

  EXPECT_EQ(session.FramePixFmt, -1);
  EXPECT_EQ(session.MaxFrames[1], INT32_MAX);
  EXPECT_EQ(session.AudioQScale, -99999.0f);
  EXPECT_EQ(session.Verbose, 1);
  EXPECT_EQ(session.VideoSize, 0);
  EXPECT_EQ(session.FramesDup, 0);
  EXPECT_EQ(session.TotalOutputDuration, -1);
  EXPECT_EQ(session.PadColor, (std::array<int, 3>{16, 128, 128}));
  EXPECT_EQ(session.VideoCodecName, "");
  EXPECT_EQ(session.ProgressInterval.count(), 7); // how often to report is not an option: it stays
  EXPECT_EQ(session.SwsFlags, SWS_BICUBIC);
}

TEST(SessionPrepare, MakesTheDefaultContextsPerMediaType) {
  testsupport::LoadLibrariesOrFail();
  std::mutex codecLock;
  TCustomFFmpegHlpr session(codecLock);
  session.Stop();    // an ended session ...
  session.Prepare(); // ... is made ready again
  EXPECT_FALSE(session.StopRequested());
  for (int type = 0; type < engine::kMediaTypeCount; ++type) {
    ASSERT_NE(session.CodecDefaults[type], nullptr) << type;
    EXPECT_EQ(session.CodecDefaults[type]->codec_type, type);
  }
  EXPECT_NE(session.FormatDefaults, nullptr);
  ASSERT_NE(session.ScalerDefaults, nullptr);
  int64_t flags = 0;
  ASSERT_GE(ff::av_opt_get_int(session.ScalerDefaults.get(), "sws_flags", 0, &flags), 0);
  EXPECT_EQ(flags, SWS_BICUBIC);
}

TEST(WorkerThread, TakesItsPriorityBeforeItIsResumed) {
  const std::unique_ptr<engine::TFFmpegThread> worker =
      engine::TFFmpegThread::CreateSuspended(nullptr, TConvertPriority::tpLowest);
  ASSERT_NE(worker->ThreadID(), 0u);
  EXPECT_NE(worker->ThreadID(), platform::CurrentThreadId());
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(worker->ThreadID())),
            std::min(getpriority(PRIO_PROCESS, 0) + 15, 19));
  // With no session it ends at once; its owner joins it.
  worker->Resume();
}

} // namespace
