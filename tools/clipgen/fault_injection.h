// A small fault injector over media files, for tests of inputs that other
// writers (or damaged disks and cut downloads) produce: program streams
// whose packets carry no timestamps, MOV/MP4 files missing a header atom,
// files cut at a chosen byte and files with bits flipped at seeded places.
// Vorbis pages padded with empty packets, as some muxers write them.
// Each reads `source` and writes the damaged copy to `target`; failures
// throw std::runtime_error naming the file.
#pragma once

#include <cstddef>
#include <string>

namespace clipgen {

// Removes the PTS and DTS from the PES headers of the MPEG program stream's
// elementary stream `streamId` (0xE0 the first video stream, 0xC0 the first
// MPEG audio stream), keeping them on every `keepEvery`-th packet of that
// stream (1: the first, then every one after; 0: none at all). The packet
// sizes stay as they were: the timestamp bytes become stuffing.
void StripPesTimestamps(const std::string& source, const std::string& target, int streamId,
                        int keepEvery);

// Drops the MOV/MP4 atom at `atomPath` ("moov/trak/mdia/minf/stbl/stss";
// the first atom of each name on the way) and shrinks the atoms around it.
// The file must keep its sample data after the header ("moov" last), as
// both GStreamer's and our muxers write it by default.
void DropMovAtom(const std::string& source, const std::string& target, const std::string& atomPath);

// The byte just after the top-level MOV/MP4 atom `name` ("moov").
std::size_t MovAtomEnd(const std::string& file, const std::string& name);

// The first `size` bytes of the file.
void WriteCutCopy(const std::string& source, const std::string& target, std::size_t size);

// Flips `count` bits at places chosen by `seed`, all after the first
// `protectedBytes` bytes (so the file is still recognised as what it was).
void FlipBits(const std::string& source, const std::string& target, int count, unsigned seed,
              std::size_t protectedBytes);

// Rewrites every data page of the Ogg file's Vorbis stream so that each
// packet ending on the page is followed by `emptyPackets` zero-length
// packets (lacing values of 0), as far as the page's 255 segments have room;
// the page checksums are recomputed. Other streams and the Vorbis header
// pages stay as they were.
void PadOggVorbisPackets(const std::string& source, const std::string& target, int emptyPackets);

} // namespace clipgen
