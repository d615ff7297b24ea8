/*
 * Patches, in place, the header of a finished sound-only SWF file. The whole file is read, and the
 * tags after the fixed header are walked to count the ShowFrame tags and find the SoundStreamHead2
 * tag. The length, frame rate, frame count and the sound head's block size are then rewritten in
 * the buffer. Only the header bytes and those two sound-head bytes are written back.
 */
#include "engine/swf_header.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace engine {

namespace {

constexpr int kShowFrameTag = 1;
constexpr int kEndTag = 0;
constexpr int kSoundStreamHead2Tag = 45;

uint32_t ReadLe(const std::vector<uint8_t>& b, std::size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = value << 8 | b[at + i];
  return value;
}

void WriteLe(std::vector<uint8_t>& b, std::size_t at, int bytes, uint32_t value) {
  for (int i = 0; i < bytes; ++i)
    b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

bool CompleteSoundOnlySwfHeader(const std::string& path, int sampleRate, int blockSamples) {
  if (sampleRate <= 0 || blockSamples <= 0 || blockSamples > 0xFFFF)
    return false;
  std::vector<uint8_t> b;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      return false;
    b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // "FWS" (not compressed), version, length; the frame's rectangle (its
  // bit count in the first five bits), frame rate (8.8), frame count.
  if (b.size() < 9 || b[0] != 'F' || b[1] != 'W' || b[2] != 'S')
    return false;
  // The rectangle holds a 5-bit field width and then four fields of that width, rounded up to
  // whole bytes: a width of 15 gives (5 + 60 + 7) / 8 = 9 bytes, so the rate sits at 17 and the
  // count at 19.
  const std::size_t rectBytes = (5 + 4 * (b[8] >> 3) + 7) / 8;
  const std::size_t rateAt = 8 + rectBytes, countAt = rateAt + 2;
  std::size_t at = countAt + 2;
  uint32_t frames = 0;
  std::size_t soundHead = 0;
  while (at + 2 <= b.size()) {
    // Each tag header keeps its code in the upper ten bits and its length in the lower six; a
    // length of 0x3F means a 32-bit length follows.
    const uint32_t header = ReadLe(b, at, 2);
    const int code = static_cast<int>(header >> 6);
    std::size_t length = header & 0x3F;
    at += 2;
    if (length == 0x3F) {
      if (at + 4 > b.size())
        return false;
      length = ReadLe(b, at, 4);
      at += 4;
    }
    if (length > b.size() - at)
      return false;
    if (code == kShowFrameTag)
      ++frames;
    else if (code == kSoundStreamHead2Tag && length >= 4)
      soundHead = at;
    at += length;
    if (code == kEndTag)
      break;
  }
  // Zero means no sound head was found, since tag data never starts at offset 0.
  if (soundHead == 0 || frames == 0 || frames > 0xFFFF)
    return false;
  // The frame rate in 8.8 fixed point, with the half block added for rounding: 44100 Hz in blocks
  // of 1152 gives (11289600 + 576) / 1152 = 9800, about 38.3 frames a second.
  const uint32_t rate = static_cast<uint32_t>(
      (static_cast<int64_t>(sampleRate) * 256 + blockSamples / 2) / blockSamples);
  if (rate == 0 || rate > 0xFFFF)
    return false;
  WriteLe(b, 4, 4, static_cast<uint32_t>(b.size()));
  WriteLe(b, rateAt, 2, rate);
  WriteLe(b, countAt, 2, frames);
  WriteLe(b, soundHead + 2, 2, static_cast<uint32_t>(blockSamples));
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!out)
    return false;
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(countAt + 2));
  out.seekp(static_cast<std::streamoff>(soundHead + 2));
  out.write(reinterpret_cast<const char*>(b.data() + soundHead + 2), 2);
  return static_cast<bool>(out.flush());
}

} // namespace engine
