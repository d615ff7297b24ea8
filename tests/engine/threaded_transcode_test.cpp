// A conversion whose codecs use several threads: decoders threading by
// frames, libx264 with threads of its own, every encoder fed from a thread
// of its own beside the decoding. The output is the one-thread output;
// pause holds the run, resume and stop end it; the run's thread gives way to
// the encoders' only on a worker of its own.
#include "tests/engine/transcode_fixture.h"
#include "tests/support/gst_discoverer.h"

#include "engine/codec_threads.h"
#include "engine/worker_thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>


namespace transcodetest {
namespace {

using testsupport::ProbeMedia;
using testsupport::TMediaInfo;
using testsupport::TStreamInfo;

// More threads than this machine may have cores: a frame-threaded decoder
// then holds back two pictures more than a plain one.
constexpr int kManyThreads = 3;

class ThreadedTranscode : public TTranscodeTest {
protected:
  // The input converted into `output` with the run's codecs given `threads`.
  void Convert(const std::string& input, const std::string& output, const std::string& lines,
               int threads) {
    Session.Prepare();
    Session.SetVerbosity(0);
    Session.SetCodecThreads(threads);
    CopyFile(input, output, lines);
  }
};

int CallingThreadNice() {
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// The run's thread lowers itself below its encoders' threads for the run;
// a run on its caller's thread leaves the caller's priority alone, since a
// thread lowered could not be raised again.
TEST_F(ThreadedTranscode, OnlyAWorkerOfItsOwnGivesWayToTheEncoderThreads) {
  const std::string input = Clip("in.mp4", ClipOf("mp4", 1));
  const int callerNice = CallingThreadNice();
  for (bool threaded : {true, false}) {
    SCOPED_TRACE(threaded ? "on a worker" : "on the caller's thread");
    Session.Prepare();
    Session.SetVerbosity(0);
    Session.SetCodecThreads(2);
    Session.ProgressInterval = {};
    OpenInput(input);
    CreateOutput(Dir.File(threaded ? "worker.mp4" : "caller.mp4"),
                 "vcodec=libx264\npreset=ultrafast\nacodec=aac");
    std::mutex lock;
    std::condition_variable changed;
    int runNice = -100;
    bool terminated = false;
    Session.OnProgress = [&](engine::TCustomFFmpegHlpr&, const engine::TProgressRecord&) {
      std::lock_guard guard(lock);
      runNice = CallingThreadNice();
    };
    Session.OnTerminate = [&](engine::TCustomFFmpegHlpr&) {
      std::lock_guard guard(lock);
      terminated = true;
      changed.notify_all();
    };
    if (threaded) {
      engine::TFFmpegThread* worker = Session.Start(true, platform::TConvertPriority::tpNormal);
      ASSERT_NE(worker, nullptr);
      worker->Resume();
      std::unique_lock guard(lock);
      ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(120), [&] { return terminated; }));
    } else {
      ASSERT_EQ(Run(), "");
    }
    Session.StopAndWait();
    ASSERT_TRUE(Session.FinishedOk);
    EXPECT_EQ(runNice, threaded ? std::min(callerNice + engine::kRunThreadNiceSteps, 19)
                                : callerNice);
    EXPECT_EQ(CallingThreadNice(), callerNice);
  }
}

TEST_F(ThreadedTranscode, TheOutputIsTheOneThreadOutput) {
  // H.264 with B-frames: the decoder reorders, and with threads holds back more.
  const std::string input = Clip("in.mp4", ClipOf("mp4", 2));
  struct Case {
    const char* Name;
    const char* Extension;
    const char* Lines;
    int Pictures; // of the input, each once; 0: a cut, compared with the one-thread output only
  } cases[] = {
      {"MPEG-4 and MP3 on threads of their own", "avi", "vcodec=mpeg4\nb=800000\nacodec=libmp3lame",
       50},
      {"libx264 threading itself, AAC on a thread", "mp4",
       "vcodec=libx264\npreset=ultrafast\nacodec=aac", 50},
      {"scaled pictures, resampled mono audio", "mkv",
       "vcodec=mpeg4\ns=160x120\nacodec=libmp3lame\nar=22050\nac=1", 50},
      // Cut at a time: the run ends on the picture and the sound it ends
      // on without threads, though the sound written lags behind what its
      // encoder's thread was given.
      {"a recording time", "avi", "vcodec=mpeg4\nacodec=libmp3lame\nt=1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string one = Dir.File(std::string("one.") + c.Extension);
    const std::string many = Dir.File(std::string("many.") + c.Extension);
    Convert(input, one, c.Lines, 1);
    Convert(input, many, c.Lines, kManyThreads);

    const TMediaInfo expected = ProbeMedia(one);
    const TMediaInfo actual = ProbeMedia(many);
    ASSERT_EQ(actual.Streams.size(), expected.Streams.size());
    for (std::size_t i = 0; i < expected.Streams.size(); ++i) {
      SCOPED_TRACE(expected.Streams[i].Codec);
      const TStreamInfo& want = expected.Streams[i];
      const TStreamInfo& got = actual.Streams[i];
      EXPECT_EQ(got.Codec, want.Codec);
      EXPECT_EQ(got.Width, want.Width);
      EXPECT_EQ(got.Height, want.Height);
      EXPECT_EQ(got.SampleRate, want.SampleRate);
      EXPECT_EQ(got.Channels, want.Channels);
      EXPECT_EQ(got.DecodedFrames, want.DecodedFrames);
      EXPECT_NEAR(got.DurationSeconds, want.DurationSeconds, 0.001);
      EXPECT_NEAR(got.StartSeconds, want.StartSeconds, 0.001);
      EXPECT_EQ(got.DecodeErrors, 0);
      EXPECT_GT(got.DecodedFrames, 0);
    }
    const TStreamInfo* video = actual.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    if (c.Pictures > 0) {
      EXPECT_EQ(video->DecodedFrames, c.Pictures); // every picture once, none doubled or lost
    }

    const testsupport::TDiscoveredMedia discovered = testsupport::DiscoverWithGStreamer(many);
    ASSERT_TRUE(discovered.Read) << discovered.Report;
    EXPECT_EQ(discovered.CountOf(true), 1) << discovered.Report;
    EXPECT_EQ(discovered.CountOf(false), 1) << discovered.Report;
    EXPECT_NEAR(discovered.DurationSeconds, actual.DurationSeconds, 0.1) << discovered.Report;
  }
}

// The run is paused from its first progress event, on its worker, while its
// encoder threads have frames queued; it then holds until resumed or
// stopped, and either way ends with a playable file.
TEST_F(ThreadedTranscode, PauseHoldsTheRunResumeAndStopEndIt) {
  clipgen::TClipSpec spec = ClipOf("mp4", 4);
  spec.Width = 160;
  spec.Height = 120;
  const std::string input = Clip("in.mp4", spec);
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "resumed");
    Session.Prepare();
    Session.SetVerbosity(0);
    Session.SetCodecThreads(kManyThreads);
    Session.ProgressInterval = {};
    OpenInput(input);
    const std::string output = Dir.File(stop ? "stopped.avi" : "resumed.avi");
    CreateOutput(output, "vcodec=mpeg4\nacodec=libmp3lame");

    std::mutex lock;
    std::condition_variable changed;
    bool pauseAsked = false, terminated = false;
    Session.OnProgress = [&](engine::TCustomFFmpegHlpr& session, const engine::TProgressRecord&) {
      std::lock_guard guard(lock);
      if (!pauseAsked)
        session.Pause();
      pauseAsked = true;
      changed.notify_all();
    };
    Session.OnTerminate = [&](engine::TCustomFFmpegHlpr&) {
      std::lock_guard guard(lock);
      terminated = true;
      changed.notify_all();
    };
    engine::TFFmpegThread* worker = Session.Start(true, platform::TConvertPriority::tpNormal);
    ASSERT_NE(worker, nullptr);
    worker->Resume();
    {
      std::unique_lock guard(lock);
      ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(120), [&] { return pauseAsked; }));
    }
    ASSERT_TRUE(Session.WaitForPause(std::chrono::seconds(120)));
    {
      std::lock_guard guard(lock);
      EXPECT_FALSE(terminated);
    }

    if (stop)
      Session.Stop();
    else
      Session.Resume();
    {
      std::unique_lock guard(lock);
      ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(120), [&] { return terminated; }));
    }
    Session.StopAndWait();
    EXPECT_EQ(Session.FinishedOk, !stop);
    const TMediaInfo out = ProbeMedia(output);
    const TStreamInfo* video = out.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    if (!stop) {
      EXPECT_EQ(video->DecodedFrames, 100);
      EXPECT_NEAR(out.First(AVMEDIA_TYPE_AUDIO)->DurationSeconds, 4.0, 0.1);
    }
    for (const TStreamInfo& stream : out.Streams)
      EXPECT_EQ(stream.DecodeErrors, 0);
  }
}

} // namespace
} // namespace transcodetest
