#include "engine/progress.h"

#include <limits>

namespace engine {

namespace {

constexpr double kUnknownPosition = 1e10; // seconds: no stream has written anything yet

int ClampToInt(double value) {
  if (value >= std::numeric_limits<int>::max())
    return std::numeric_limits<int>::max();
  if (value <= std::numeric_limits<int>::min())
    return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

} // namespace

std::optional<TProgressRecord> ComputeProgress(const TRunProgressState& state) {
  TProgressRecord record;
  record.WrittenBytes = state.WrittenBytes;
  record.TotalOutputMs = state.TotalOutputMs;
  double position = kUnknownPosition;
  bool videoSeen = false;
  for (const TStreamProgress& stream : state.Streams) {
    if (stream.IsVideo && !videoSeen) {
      if (stream.FrameNumber < 1)
        return std::nullopt;
      const float elapsed = static_cast<float>(state.ElapsedUs) / 1000000.0f;
      record.FrameNumber = stream.FrameNumber;
      record.FramesPerSecond =
          elapsed > 1.0f ? static_cast<int>(stream.FrameNumber / elapsed + 0.5f) : 0;
      record.Quality = stream.Quality;
      videoSeen = true;
    }
    if (stream.EndSeconds > 0 && stream.EndSeconds < position)
      position = stream.EndSeconds;
  }
  // Before any stream has a position the run is at its start: time 0 and no
  // bit rate, rather than a huge made-up time.
  const bool positionKnown = position < kUnknownPosition;
  if (!positionKnown)
    position = 0;
  else if (position < 0.01)
    position = 0.01;
  record.ConvertedSeconds = position;
  record.ConvertedMs = ClampToInt(position * 1000);
  record.BitRateKbps =
      positionKnown ? static_cast<double>(state.WrittenBytes) * 8 / position / 1000 : 0;
  return record;
}

} // namespace engine
