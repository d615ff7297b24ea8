#include "engine/transcode_state.h"

namespace engine {

// Placeholder until the packet loop lands.
void RunPacketLoop(TTranscodeRun&) {}

} // namespace engine
