/*
 * Turns a task's share of the cores into encoder thread counts, and leaves the decoders what the
 * encoders on threads of their own don't take.
 */
#include "engine/codec_threads.h"

#include <algorithm>

namespace engine {

int CodecThreadsPerTask(int tasksAtOnce, int coresAvailable) {
  return std::max(1, coresAvailable / std::max(1, tasksAtOnce));
}

TEncoderThreading EncoderThreading(const AVCodec& encoder, int budget) {
  if (budget <= 1)
    return {};
  if (encoder.capabilities & AV_CODEC_CAP_OTHER_THREADS)
    return {budget + budget / 2 + kExtraFramesInFlight, true};
  if (encoder.capabilities & AV_CODEC_CAP_FRAME_THREADS)
    return {budget, false};
  return {1, true};
}

int DecoderThreadCount(int budget, int encoderThreads) {
  return std::max(1, budget - encoderThreads);
}

} // namespace engine
