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
