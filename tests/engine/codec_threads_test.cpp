// How a task's threads are shared out: among the tasks that run at once, and
// within a task between decoders, threading encoders and encoders that get
// a thread of their own.
#include "engine/codec_threads.h"
#include "medialib/ff.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(CodecThreads, EachTaskGetsItsShareOfTheCoresAndAtLeastOne) {
  struct Case {
    int TasksAtOnce, Cores, Expected;
  } cases[] = {
      {1, 2, 2},            // one file at a time uses the whole machine
      {2, 2, 1},            // a batch of two on two cores: one each, as before
      {3, 2, 1},            // more tasks than cores: never fewer than one
      {3, 8, 2},            // what does not share out evenly stays idle
      {4, 8, 2}, {0, 4, 4}, // no count: one task
      {2, 0, 1},            // no core known
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.TasksAtOnce << " tasks on " << c.Cores << " cores");
    EXPECT_EQ(engine::CodecThreadsPerTask(c.TasksAtOnce, c.Cores), c.Expected);
  }
}

TEST(CodecThreads, EncodersThatThreadWellTakeTheBudgetTheOthersGetAThreadOfTheirOwn) {
  testsupport::LoadLibrariesOrFail();
  struct Case {
    const char* Encoder;
    int Budget;
    int ThreadCount;
    bool OwnThread;
  } cases[] = {
      // Schedules its own frame threads, which wait on one another's rows,
      // and holds the thread that feeds it while they do.
      {"libx264", 2, 5, true},
      {"libx264", 4, 8, true},
      {"libx264", 1, 1, false},
      // Threads only by slices, which cost quality at the same bit rate.
      {"mpeg4", 2, 1, true},
      {"mpeg4", 1, 1, false},
      {"libmp3lame", 3, 1, true},
      {"aac", 2, 1, true},
      // Threads by frames: the same pictures, made in parallel.
      {"huffyuv", 2, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Encoder << " with " << c.Budget << " threads");
    const AVCodec* encoder = ff::avcodec_find_encoder_by_name(c.Encoder);
    ASSERT_NE(encoder, nullptr);
    const engine::TEncoderThreading threading = engine::EncoderThreading(*encoder, c.Budget);
    EXPECT_EQ(threading.ThreadCount, c.ThreadCount);
    EXPECT_EQ(threading.OwnThread, c.OwnThread);
  }
}

TEST(CodecThreads, DecodersLeaveACoreToEachEncoderOnAThreadOfItsOwn) {
  struct Case {
    int Budget, EncoderThreads, Expected;
  } cases[] = {
      {2, 0, 2}, // libx264: decoding threads as far as the budget goes
      {2, 1, 1}, // MPEG-4 on its thread, decoding on the run's thread
      {2, 2, 1}, // never fewer than one
      {4, 1, 3}, {1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Budget << " threads, " << c.EncoderThreads
                                    << " encoder threads");
    EXPECT_EQ(engine::DecoderThreadCount(c.Budget, c.EncoderThreads), c.Expected);
  }
}

} // namespace
