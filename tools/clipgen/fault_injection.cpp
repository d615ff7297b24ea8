/*
 * Damages media files in set ways for tests: Vorbis pages in Ogg padded with empty packets,
 * timestamps of an MPEG program stream's PES headers turned into stuffing, an MP4/MOV atom dropped
 * with its parents' sizes shrunk, and copies cut at a byte count or with seeded bit flips. Each
 * entry point reads the whole source into memory, edits the bytes and writes the target in one go.
 * A source without the structure to damage fails with a "Could not damage" error; read and write
 * failures throw std::runtime_error naming the file.
 */
#include "tools/clipgen/fault_injection.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace clipgen {

namespace {

using TBytes = std::vector<uint8_t>;

TBytes ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw std::runtime_error("Could not read '" + file + "'");
  // Reading to the end always sets eofbit, so only badbit marks a real read error.
  TBytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad())
    throw std::runtime_error("Could not read '" + file + "'");
  return bytes;
}

void WriteAll(const std::string& file, const TBytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out)
    throw std::runtime_error("Could not write '" + file + "'");
}

[[noreturn]] void Fail(const std::string& file, const std::string& why) {
  throw std::runtime_error("Could not damage '" + file + "': " + why);
}

// Big-endian, as MP4 atom sizes are: bytes 00 00 01 20 give 288. The caller must leave four bytes
// from at.
uint32_t Read32(const TBytes& b, std::size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

void Write32(TBytes& b, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// --- MPEG program stream ---------------------------------------------------

// Turns the timestamps of one PES header into stuffing. `header` is the
// first byte after the packet length, `end` the end of the packet.
void StripTimestamps(TBytes& b, std::size_t header, std::size_t end) {
  // The top two bits '10' mark MPEG-2 PES syntax; anything else is parsed as MPEG-1 below.
  if (header + 3 <= end && (b[header] & 0xC0) == 0x80) {
    // MPEG-2 syntax: flags, header length, then the optional fields. Only a
    // header whose optional fields are the timestamps alone is rewritten.
    const uint8_t flags = b[header + 1];
    // Low flag bits announce other optional fields whose layout would shift, so such headers are
    // left alone.
    if ((flags & 0x3F) != 0)
      return;
    // Flag bits 0xC0 mean PTS and DTS (10 bytes), 0x80 PTS alone (5 bytes).
    const std::size_t fields = (flags & 0xC0) == 0xC0 ? 10 : (flags & 0xC0) == 0x80 ? 5 : 0;
    if (header + 3 + fields > end)
      return;
    // The header-length byte is kept, so the cleared fields read as stuffing and the payload does
    // not move.
    b[header + 1] = flags & 0x3F;
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(header + 3), fields, 0xFF);
    return;
  }
  // MPEG-1 syntax: stuffing, an optional buffer size, then '0010' PTS (5
  // bytes), '0011' PTS + DTS (10 bytes) or 0x0F.
  std::size_t at = header;
  while (at < end && b[at] == 0xFF)
    ++at;
  // '01' in the top bits starts the two-byte buffer-size field.
  if (at < end && (b[at] & 0xC0) == 0x40)
    at += 2;
  if (at >= end)
    return;
  const std::size_t fields = (b[at] & 0xF0) == 0x30 ? 10 : (b[at] & 0xF0) == 0x20 ? 5 : 0;
  if (fields == 0 || at + fields > end)
    return;
  // A 5-byte PTS becomes FF FF FF FF 0F: the header keeps its length and ends in the no-timestamp
  // marker.
  std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at), fields - 1, 0xFF);
  b[at + fields - 1] = 0x0F;
}

// --- MOV / MP4 ---------------------------------------------------------------

// Atoms that hold other atoms, with the bytes of their own fields that come
// before the first child.
const std::map<std::string, std::size_t> kContainerAtoms = {
    {"moov", 0}, {"trak", 0}, {"mdia", 0}, {"minf", 0},  {"stbl", 0},  {"dinf", 0},
    {"edts", 0}, {"udta", 0}, {"stsd", 8}, {"avc1", 78}, {"mp4v", 78}, {"mp4a", 28}};

// Start is the offset of the atom's size field; Size covers the whole atom, its 8-byte header
// included.
struct TAtom {
  std::size_t Start = 0, Size = 0;
};

// The first atom named `name` among the children in [begin, end).
bool FindChild(const TBytes& b, std::size_t begin, std::size_t end, const std::string& name,
               TAtom& found) {
  // A size of 0 runs to the end of the enclosing range; a size under 8 or past the range stops the
  // search.
  for (std::size_t at = begin; at + 8 <= end;) {
    std::size_t size = Read32(b, at);
    if (size == 0)
      size = end - at;
    if (size < 8 || at + size > end)
      return false;
    if (std::string(b.begin() + static_cast<std::ptrdiff_t>(at + 4),
                    b.begin() + static_cast<std::ptrdiff_t>(at + 8)) == name) {
      found = {at, size};
      return true;
    }
    at += size;
  }
  return false;
}

// Splits at each '/': "moov/udta" gives {"moov", "udta"}.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::istringstream in(path);
  for (std::string part; std::getline(in, part, '/');)
    parts.push_back(part);
  return parts;
}

// --- Ogg ------------------------------------------------------------------------

constexpr std::size_t kOggHeaderSize = 27; // up to the segment count

uint32_t OggChecksum(const TBytes& page) {
  // CRC-32 of polynomial 0x04C11DB7, not reflected, initial value 0.
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int bit = 0; bit < 8; ++bit)
        r = r & 0x80000000u ? r << 1 ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  // The caller must zero the page's checksum field first, as the page is checksummed with it
  // included.
  uint32_t crc = 0;
  for (uint8_t byte : page)
    crc = crc << 8 ^ table[(crc >> 24 ^ byte) & 0xFF];
  return crc;
}

// Little-endian, as Ogg header fields are.
uint32_t ReadLe32(const TBytes& b, std::size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}

// The segment table of a data page with `count` lacing values of 0 after
// every packet that ends on it, while there is room.
TBytes PaddedLacing(const TBytes& lacing, int count) {
  TBytes padded;
  // A page holds at most 255 lacing values, which caps how many zeros fit. A value below 255 ends
  // a packet: {255, 40, 12} with count 2 gives {255, 40, 0, 0, 12, 0, 0}.
  std::size_t room = 255 - lacing.size();
  for (uint8_t value : lacing) {
    padded.push_back(value);
    if (value < 255) {
      const std::size_t added = std::min<std::size_t>(room, static_cast<std::size_t>(count));
      padded.insert(padded.end(), added, 0);
      room -= added;
    }
  }
  return padded;
}

} // namespace

void PadOggVorbisPackets(const std::string& source, const std::string& target, int emptyPackets) {
  const TBytes b = ReadAll(source);
  TBytes out;
  // Set on the beginning-of-stream page whose first packet is a Vorbis identification header;
  // pages of other streams are copied unchanged.
  std::optional<uint32_t> vorbisSerial;
  int vorbisPagesPadded = 0;
  std::ptrdiff_t vorbisPacketsSeen = 0;
  for (std::size_t at = 0; at < b.size();) {
    if (at + kOggHeaderSize > b.size() || !std::equal(b.begin() + static_cast<std::ptrdiff_t>(at),
                                                      b.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                                      "OggS"))
      Fail(source, "it is not an Ogg file with whole pages");
    const std::size_t segments = b[at + 26];
    if (at + kOggHeaderSize + segments > b.size())
      Fail(source, "its last page is cut");
    const TBytes lacing(b.begin() + static_cast<std::ptrdiff_t>(at + kOggHeaderSize),
                        b.begin() + static_cast<std::ptrdiff_t>(at + kOggHeaderSize + segments));
    std::size_t dataSize = 0;
    for (uint8_t value : lacing)
      dataSize += value;
    const std::size_t dataStart = at + kOggHeaderSize + segments;
    if (dataStart + dataSize > b.size())
      Fail(source, "its last page is cut");
    const uint32_t serial = ReadLe32(b, at + 14);
    // Header flag 0x02 marks the first page of a logical stream.
    const bool firstPage = (b[at + 5] & 0x02) != 0;
    if (firstPage && dataSize >= 7 && b[dataStart] == 0x01 &&
        std::equal(b.begin() + static_cast<std::ptrdiff_t>(dataStart + 1),
                   b.begin() + static_cast<std::ptrdiff_t>(dataStart + 7), "vorbis"))
      vorbisSerial = serial;
    // The first three packets of a Vorbis stream are its headers.
    const bool vorbisPage = vorbisSerial == serial;
    // Decided before this page's packets are counted, so a page is padded only if all three
    // headers ended on earlier pages.
    const bool dataPage = vorbisPage && vorbisPacketsSeen >= 3;
    if (vorbisPage)
      vorbisPacketsSeen += std::count_if(lacing.begin(), lacing.end(),
                                         [](uint8_t value) { return value < 255; });
    TBytes page(b.begin() + static_cast<std::ptrdiff_t>(at),
                b.begin() + static_cast<std::ptrdiff_t>(dataStart + dataSize));
    if (dataPage) {
      const TBytes padded = PaddedLacing(lacing, emptyPackets);
      page.erase(page.begin() + kOggHeaderSize,
                 page.begin() + static_cast<std::ptrdiff_t>(kOggHeaderSize + segments));
      page.insert(page.begin() + kOggHeaderSize, padded.begin(), padded.end());
      // The segment count must match the new table, or readers would misplace the packet data.
      page[26] = static_cast<uint8_t>(padded.size());
      // The checksum is computed over the page with its own field zeroed, then stored
      // little-endian at bytes 22 to 25.
      std::fill_n(page.begin() + 22, 4, 0);
      const uint32_t crc = OggChecksum(page);
      for (int i = 0; i < 4; ++i)
        page[22 + i] = static_cast<uint8_t>(crc >> (8 * i));
      ++vorbisPagesPadded;
    }
    out.insert(out.end(), page.begin(), page.end());
    at = dataStart + dataSize;
  }
  if (vorbisPagesPadded == 0)
    Fail(source, "it holds no Vorbis data page");
  WriteAll(target, out);
}

void StripPesTimestamps(const std::string& source, const std::string& target, int streamId,
                        int keepEvery) {
  TBytes b = ReadAll(source);
  int seen = 0;
  // Start codes 00 00 01 are found by scanning byte by byte; bytes outside any recognised
  // structure are stepped over.
  for (std::size_t at = 0; at + 6 <= b.size();) {
    if (b[at] != 0 || b[at + 1] != 0 || b[at + 2] != 1) {
      ++at;
      continue;
    }
    const uint8_t id = b[at + 3];
    if (id == 0xBA) { // pack header: MPEG-1 12 bytes, MPEG-2 14 plus stuffing
      // MPEG-2 pack headers carry '01' in the top bits of byte 4 and their stuffing count in the
      // low three bits of byte 13: 0xFA there gives 14 + 2 = 16 bytes.
      at += (b[at + 4] & 0xC0) == 0x40 && at + 14 <= b.size() ? 14 + (b[at + 13] & 7) : 12;
      continue;
    }
    // These codes carry no length field here, so only the four start-code bytes are passed.
    if (id < 0xBB) {
      at += 4;
      continue;
    }
    // The length field at bytes 4 and 5 counts what follows those six bytes; clamping to the file
    // size keeps a cut last packet within the buffer.
    const std::size_t end = std::min(b.size(), at + 6 + (std::size_t{b[at + 4]} << 8 | b[at + 5]));
    if (id == streamId) {
      // With keepEvery 3, packets 0, 3, 6, ... keep their timestamps and the rest lose them; 0 or
      // less strips every one.
      const bool keep = keepEvery > 0 && seen % keepEvery == 0;
      if (!keep)
        StripTimestamps(b, at + 6, end);
      // Counts every packet of the stream, kept or stripped, so a stream absent from the file is
      // reported.
      ++seen;
    }
    at = end;
  }
  if (seen == 0)
    Fail(source, "it holds no packet of that stream");
  WriteAll(target, b);
}

void DropMovAtom(const std::string& source, const std::string& target,
                 const std::string& atomPath) {
  TBytes b = ReadAll(source);
  std::vector<TAtom> chain;
  std::size_t begin = 0, end = b.size();
  const std::vector<std::string> parts = SplitPath(atomPath);
  // Each level searches inside the previous atom, past its header and any fields of its own listed
  // in kContainerAtoms; other atoms are searched from just after their 8-byte header.
  for (const std::string& name : parts) {
    TAtom atom;
    if (!FindChild(b, begin, end, name, atom))
      Fail(source, "it has no atom " + atomPath);
    chain.push_back(atom);
    const auto container = kContainerAtoms.find(name);
    begin = atom.Start + 8 + (container != kContainerAtoms.end() ? container->second : 0);
    end = atom.Start + atom.Size;
  }
  const TAtom dropped = chain.back();
  chain.pop_back();
  // Every ancestor encloses the dropped atom, so each size shrinks by its full size; ancestors
  // start before it, so their offsets stay valid for the erase below.
  for (const TAtom& parent : chain)
    Write32(b, parent.Start, static_cast<uint32_t>(Read32(b, parent.Start) - dropped.Size));
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(dropped.Start),
          b.begin() + static_cast<std::ptrdiff_t>(dropped.Start + dropped.Size));
  WriteAll(target, b);
}

// Searches top-level atoms only and returns the offset just past the atom, a size WriteCutCopy can
// take to cut the file right after it.
std::size_t MovAtomEnd(const std::string& file, const std::string& name) {
  const TBytes b = ReadAll(file);
  TAtom atom;
  if (!FindChild(b, 0, b.size(), name, atom))
    Fail(file, "it has no atom " + name);
  return atom.Start + atom.Size;
}

void WriteCutCopy(const std::string& source, const std::string& target, std::size_t size) {
  TBytes b = ReadAll(source);
  // A size beyond the file copies it whole.
  b.resize(std::min(size, b.size()));
  WriteAll(target, b);
}

void FlipBits(const std::string& source, const std::string& target, int count, unsigned seed,
              std::size_t protectedBytes) {
  TBytes b = ReadAll(source);
  if (b.size() <= protectedBytes)
    Fail(source, "it is not longer than the part to keep intact");
  // mt19937 yields the same sequence for a seed on every platform.
  std::mt19937 generator(seed);
  for (int i = 0; i < count; ++i) {
    // Two draws per flip, a position and then a bit; with 1000 bytes and 100 protected, positions
    // fall in 100..999. The same bit may be drawn twice and flip back.
    const std::size_t at = protectedBytes + generator() % (b.size() - protectedBytes);
    b[at] ^= static_cast<uint8_t>(1u << (generator() % 8));
  }
  WriteAll(target, b);
}

} // namespace clipgen
