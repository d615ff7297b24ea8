/*
 * Keeps a re-encoded audio stream on its input clock, one decoded packet at a time. Drift is the
 * input time in encoder sample frames minus the frames already encoded and those waiting in the
 * FIFO. At the start or past the drift threshold, the packet is cut or preceded by silence;
 * smaller drift only sets the resampler's compensation.
 */
#include "engine/audio_sync.h"

#include "medialib/ff.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

int64_t FifoSampleFrames(const TOutputStreamState& ost) {
  const int channels = ost.Encoder->ch_layout.nb_channels;
  if (!ost.AudioFifo || channels <= 0)
    return 0;
  // The FIFO holds interleaved 16-bit samples, so 8192 bytes of stereo are 2048 sample frames.
  return static_cast<int64_t>(ff::av_fifo_can_read(ost.AudioFifo.get())) / (2 * channels);
}

namespace {

// Too many samples: the first -byteDelta bytes of the packet go.
bool DropSamples(TCustomFFmpegHlpr& session, TInputStreamState& ist, const uint8_t*& samples,
                 int& size, int byteDelta, double delta) {
  byteDelta = std::max(byteDelta, -size);
  size += byteDelta;
  // byteDelta is negative, so this moves past the dropped bytes: -1000 moves the pointer 1000
  // bytes forward.
  samples -= byteDelta;
  LogDetail(session, "discarding %d audio samples", static_cast<int>(-delta));
  // A fully dropped packet leaves IsStart as it was, so the next packet is corrected directly too.
  if (size <= 0)
    return false;
  ist.IsStart = false;
  return true;
}

// Too few samples: silence goes in front of the packet, at most up to
// kMaxSilenceBytes of packet and silence together, in whole sample frames.
void InsertSilence(TTranscodeRun& run, TInputStreamState& ist, const uint8_t*& samples, int& size,
                   int byteDelta, int frameBytes, double delta) {
  if (size + byteDelta <= kMaxSilenceBytes) {
    ist.IsStart = false;
  } else {
    // Only part of the gap fits, and IsStart stays set so that later packets fill the rest. With a
    // 4096-byte packet and 4-byte frames, this gives 126976 bytes of silence.
    byteDelta = std::max(0, (kMaxSilenceBytes - size) / frameBytes * frameBytes);
  }
  std::vector<uint8_t>& buffer = run.SilenceBuffer;
  if (buffer.size() < static_cast<size_t>(size + byteDelta))
    buffer.resize(size + byteDelta);
  std::memset(buffer.data(), 0, byteDelta);
  std::memmove(buffer.data() + byteDelta, samples, size);
  samples = buffer.data();
  size += byteDelta;
  LogDetail(run.Session, "adding %d audio samples of silence", static_cast<int>(delta));
}

} // namespace

bool SynchroniseAudio(TTranscodeRun& run, TOutputStreamState& ost, TInputStreamState& ist,
                      const uint8_t*& samples, int& size, int decoderRate, int decoderChannels) {
  TCustomFFmpegHlpr& session = run.Session;
  const int encoderRate = ost.Encoder->sample_rate;
  // Positive: the output lags behind the input clock (sample frames).
  const double delta = SyncInputPts(run, ost) * encoderRate - static_cast<double>(ost.SyncOpts) -
                       static_cast<double>(FifoSampleFrames(ost));
  if (std::fabs(delta) <= 50)
    return true;
  // byteDelta counts decoder-rate bytes: 4410 frames at 44100 Hz against a 48000 Hz decoder become
  // 4800 frames.
  const double inputDelta = delta * decoderRate / encoderRate;
  const int frameBytes = 2 * decoderChannels;
  // Keeps the multiplication into bytes inside int range.
  const double limitedDelta = std::clamp(inputDelta, -1e7, 1e7);
  const int byteDelta = static_cast<int>(std::trunc(limitedDelta)) * frameBytes;
  // AudioDriftThreshold counts seconds, hence the multiplication by the rate.
  if (ist.IsStart || std::fabs(delta) > session.AudioDriftThreshold * encoderRate) {
    if (byteDelta < 0)
      return DropSamples(session, ist, samples, size, byteDelta, delta);
    InsertSilence(run, ist, samples, size, byteDelta, frameBytes, delta);
    return true;
  }
  if (session.AudioSyncMethod > 1 && ost.Resampler) {
    // At most AudioSyncMethod frames of stretch or squeeze are spread over encoderRate output
    // samples.
    const int compensation =
        std::clamp(static_cast<int>(delta), -session.AudioSyncMethod, session.AudioSyncMethod);
    LogDetail(session, "compensating audio timestamp drift:%f compensation:%d in:%d", delta,
              compensation, encoderRate);
    ff::swr_set_compensation(ost.Resampler.get(), compensation, encoderRate);
  }
  return true;
}

} // namespace engine
