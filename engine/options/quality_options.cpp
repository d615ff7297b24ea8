// Quantiser settings, two-pass encoding and the audio stream's shape.
#include "engine/session.h"

namespace engine {

void TCustomFFmpegHlpr::SetQScale(double q) {
  if (!(q > 0 && q <= 255))
    throw FFMpegException("qscale must be > 0.0 and <= 255");
  VideoQScale = static_cast<float>(q);
}

void TCustomFFmpegHlpr::SetQDiff(int n) {
  if (n < 1 || n > 31)
    throw FFMpegException("qdiff must be >= 1 and <= 31");
  VideoQDiff = n;
}

void TCustomFFmpegHlpr::SetPass(int n) {
  if (n != 1 && n != 2)
    throw FFMpegException("pass number can be only 1 or 2");
  DoPass = n;
}

// Only positive values are taken: 0 and -1 stand for "not set".
void TCustomFFmpegHlpr::SetSampleRate(int rate) {
  if (rate > 0)
    AudioSampleRate = rate;
}

void TCustomFFmpegHlpr::SetChannels(int channels) {
  if (channels > 0)
    AudioChannels = channels;
}

} // namespace engine
