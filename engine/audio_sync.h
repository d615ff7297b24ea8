// Keeping a re-encoded audio stream in step with its input clock: the part
// of the audio path that drops samples, inserts silence or asks the
// resampler to stretch.
#pragma once

#include "engine/transcode_state.h"

namespace engine {

// Silence is inserted only up to this many bytes of packet plus silence at
// once; the rest of a large gap is filled by the following calls.
inline constexpr int kMaxSilenceBytes = 131072;

// The sample frames waiting in the stream's FIFO for a full encoder frame.
int64_t FifoSampleFrames(const TOutputStreamState& ost);

// Corrects the S16 samples of one decoded packet (`decoderRate` Hz,
// `decoderChannels` channels) against the drift between the output's sample
// count and the input clock, when AudioSyncMethod is not 0: drops samples from
// the front, puts silence in front (in run.SilenceBuffer), or sets the
// resampler's compensation. `samples` and `size` (bytes) are updated; false
// when nothing of the packet is left.
bool SynchroniseAudio(TTranscodeRun& run, TOutputStreamState& ost, TInputStreamState& ist,
                      const uint8_t*& samples, int& size, int decoderRate, int decoderChannels);

} // namespace engine
