// The figures of a progress report, from tables of a run's state.
#include "engine/progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using engine::ComputeProgress;
using engine::TProgressRecord;
using engine::TRunProgressState;
using engine::TStreamProgress;

// A video stream entry carrying its picture count, quality and end time in seconds.
TStreamProgress Video(int frames, float quality, double endSeconds) {
  return {true, frames, quality, endSeconds};
}

// Audio has no pictures: a count of 0 and a quality of -1, the same -1 the record uses for "no
// figure".
TStreamProgress Audio(double endSeconds) {
  return {false, 0, -1.0f, endSeconds};
}

// Bit rate is written bytes times 8 over the converted seconds: 490000 × 8 / 1.96 s = 2,000,000
// bit/s, or 2000 kbps; 125 × 8 / 0.01 s = 100 kbps. Frames per second is frames over elapsed time:
// 50 / 2.5 s = 20.
TEST(ProgressRecord, FiguresAndTheirUnits) {
  // The second state field is the elapsed time in microseconds (2500000 is the 2.5 s of the first
  // case); the last two pass through unchanged as written bytes and total output milliseconds.
  const struct {
    const char* Name;
    TRunProgressState State;
    TProgressRecord Expected;
  } cases[] = {
      {"video and audio, 2.5 s into the run",
       {{Video(50, 5.0f, 2.0), Audio(1.96)}, 2500000, 490000, 10000},
       {50, 20, 5.0f, 1.96, 1960, 2000.0, 490000, 10000}},
      {"in the first second the rate is 0",
       {{Video(12, -1.0f, 0.48)}, 800000, 60000, -1},
       {12, 0, -1.0f, 0.48, 480, 1000.0, 60000, -1}},
      {"the first video stream speaks for the pictures",
       {{Audio(4.0), Video(100, 2.0f, 4.0), Video(7, 31.0f, 4.0)}, 4000000, 1000000, 4000},
       {100, 25, 2.0f, 4.0, 4000, 2000.0, 1000000, 4000}},
      {"audio only: no picture figures",
       {{Audio(3.0)}, 1500000, 48000, 3000},
       {-1, -1, -1.0f, 3.0, 3000, 128.0, 48000, 3000}},
      {"nothing written yet: time 0 and no bit rate",
       {{Audio(0)}, 100000, 4096, 3000},
       {-1, -1, -1.0f, 0, 0, 0, 4096, 3000}},
      {"a position just begun counts as 10 ms",
       {{Audio(0.004), Audio(0)}, 100000, 125, -1},
       {-1, -1, -1.0f, 0.01, 10, 100.0, 125, -1}},
      {"a position beyond an int of milliseconds is cut to it",
       {{Audio(3e6)}, 1000000, 0, -1},
       {-1, -1, -1.0f, 3e6, 2147483647, 0, 0, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Stops this case before the record is dereferenced when no figures were produced.
    const std::optional<TProgressRecord> record = ComputeProgress(c.State);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->FrameNumber, c.Expected.FrameNumber);
    EXPECT_EQ(record->FramesPerSecond, c.Expected.FramesPerSecond);
    EXPECT_EQ(record->Quality, c.Expected.Quality);
    // Seconds and bit rates are doubles, so they are compared within a few units in the last
    // place.
    EXPECT_DOUBLE_EQ(record->ConvertedSeconds, c.Expected.ConvertedSeconds);
    EXPECT_EQ(record->ConvertedMs, c.Expected.ConvertedMs);
    EXPECT_DOUBLE_EQ(record->BitRateKbps, c.Expected.BitRateKbps);
    EXPECT_EQ(record->WrittenBytes, c.Expected.WrittenBytes);
    EXPECT_EQ(record->TotalOutputMs, c.Expected.TotalOutputMs);
  }
}

// Nothing is reported before the first video stream has a picture, even when
// other streams have written.
TEST(ProgressRecord, NoneBeforeTheFirstPicture) {
  // The first video stream has no pictures yet, so nothing is reported, even though the later
  // video stream has 25 and the audio has reached 1 s.
  const TRunProgressState state{
      {Audio(1.0), Video(0, -1.0f, 0), Video(25, 3.0f, 1.0)}, 2000000, 32000, 5000};
  EXPECT_FALSE(ComputeProgress(state).has_value());
}

} // namespace
