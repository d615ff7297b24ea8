/*
 * Treats a packet duration as credible only when it is positive, the time base is positive, and it
 * lasts no more seconds than the discontinuity threshold.
 */
#include "engine/packet_timing.h"

namespace engine {

int64_t CredibleDuration(const TCustomFFmpegHlpr& session, int64_t duration, AVRational timeBase) {
  if (duration <= 0 || timeBase.num <= 0 || timeBase.den <= 0)
    return 0;
  // Example: 1024 ticks at 1/44100 is about 0.023 s and is kept.
  const double seconds = static_cast<double>(duration) * timeBase.num / timeBase.den;
  return seconds <= session.DtsDeltaThreshold ? duration : 0;
}

} // namespace engine
