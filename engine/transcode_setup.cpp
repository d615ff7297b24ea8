#include "engine/transcode_state.h"

namespace engine {

// Placeholder until the set-up stage lands.
void SetupTranscode(TTranscodeRun&) { throw FFMpegException("Transcoding is not available yet"); }

} // namespace engine
