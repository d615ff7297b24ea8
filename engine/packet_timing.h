// What the engine believes of the timing that demuxers put on packets.
// Files from other writers carry lengths that no packet can have (the Ogg
// reader gives the last packet of a trimmed Vorbis stream a wrapped,
// negative length of some 27 hours); counted, they stretch a copied file or
// the reported duration to many times the real one.
#pragma once

#include "engine/session.h"

namespace engine {

// The packet's duration (in `timeBase`) when it is believable: positive and
// no longer than the jump that the packet loop treats as a discontinuity
// (DtsDeltaThreshold); 0, "unknown", otherwise.
int64_t CredibleDuration(const TCustomFFmpegHlpr& session, int64_t duration, AVRational timeBase);

} // namespace engine
