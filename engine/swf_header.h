// The header of a sound-only SWF file. The library's SWF muxer leaves the
// header of a file without a picture as it wrote it first: a file length of
// 100 MiB and ten minutes' worth of frames, whatever the file holds, so
// players and tools report a length the file does not have. Once the file
// is written, its header gets the file's true length, frame count and a
// frame rate that matches its sound (one frame per sound block).
#pragma once

#include <string>

namespace engine {

// Rewrites the header of the finished sound-only SWF file at `path`, whose
// sound has `sampleRate` samples a second in blocks of `blockSamples`.
// False when the file cannot be read or is not laid out as expected (it is
// then left as it was).
bool CompleteSoundOnlySwfHeader(const std::string& path, int sampleRate, int blockSamples);

} // namespace engine
