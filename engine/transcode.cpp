// Transcode: the whole conversion of the session's opened files. The run's
// tables live in `run` and are freed however this ends; codecs still open
// after a failure are closed by Run through OpenEncoders and OpenDecoders.
#include "engine/session.h"
#include "engine/transcode_state.h"

namespace engine {

void TCustomFFmpegHlpr::Transcode() {
  TTranscodeRun run(*this);
  SetupTranscode(run);
  RunPacketLoop(run);
  FinishedOk = !StopRequested;
}

} // namespace engine
