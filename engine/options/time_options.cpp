// Times and dates of the option layer.
#include "engine/session.h"
#include "platform/text_format.h"

#include <algorithm>
#include <limits>

namespace engine {

int64_t TCustomFFmpegHlpr::ParseTimeSpec(const std::string& optionName, const std::string& text,
                                         TTimeSpec kind) {
  const bool duration = kind == TTimeSpec::tsDuration;
  int64_t microseconds = 0;
  if (ff::av_parse_time(&microseconds, text.c_str(), duration ? 1 : 0) < 0)
    throw FFMpegException(platform::FormatText("Invalid %s specification for %s: %s",
                                               duration ? "duration" : "date", optionName.c_str(),
                                               text.c_str()));
  return microseconds;
}

// Limits beyond any real recording saturate rather than wrap into a short
// or negative limit.
void TCustomFFmpegHlpr::SetRecordingTime(std::chrono::milliseconds length) {
  const int64_t milliseconds = length.count();
  if (milliseconds <= 0)
    return;
  constexpr int64_t kMaxMilliseconds = std::numeric_limits<int64_t>::max() / 1000;
  RecordingTime = std::min(milliseconds, kMaxMilliseconds) * 1000;
  TotalOutputDuration =
      static_cast<int>(std::min<int64_t>(milliseconds, std::numeric_limits<int>::max()));
}

} // namespace engine
