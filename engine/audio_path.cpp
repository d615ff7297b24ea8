#include "engine/transcode_state.h"

namespace engine {

// Placeholders until the audio path lands.
void DoAudioOut(TTranscodeRun&, TOutputStreamState&, TInputStreamState&, const uint8_t*, int) {
  throw FFMpegException("Audio re-encoding is not available yet");
}
void FlushAudioEncoder(TTranscodeRun&, TOutputStreamState&) {}
int ConvertDecodedAudio(TTranscodeRun&, TInputStreamState&, const AVFrame&) { return 0; }

} // namespace engine
