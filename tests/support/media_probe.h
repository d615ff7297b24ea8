// Reads a media file back through the libraries so tests can check what a
// writer produced: streams, codecs, sizes, rates, durations, and whether
// every packet decodes.
#pragma once

#include "medialib/av_headers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct TStreamInfo {
  AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
  std::string Codec; // codec name as the library names it ("h264", "mp2")
  AVCodecID CodecId = AV_CODEC_ID_NONE;
  uint32_t CodecTag = 0; // the container's four-character code for the stream, 0 none
  int Width = 0, Height = 0;
  std::string PixelFormat;
  AVRational FrameRate{0, 1};
  AVFieldOrder FieldOrder = AV_FIELD_UNKNOWN; // as the container or stream header says
  int SampleRate = 0, Channels = 0;
  double DurationSeconds = 0;
  double StartSeconds = 0; // the first timestamp (with decodeAll: the earliest packet's)
  int64_t BitRate = 0;
  int64_t Packets = 0, DecodedFrames = 0, DecodeErrors = 0;
  int64_t InterlacedFrames = 0; // decoded pictures flagged interlaced
  std::string Language;
  // The colour description the stream's parameters give.
  AVColorPrimaries ColorPrimaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic ColorTransfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace ColorSpace = AVCOL_SPC_UNSPECIFIED;
  AVColorRange ColorRange = AVCOL_RANGE_UNSPECIFIED;
  int Rotation = 0; // the display rotation, degrees counter-clockwise (0, 90, 180, 270)
};

struct TMediaInfo {
  std::string Format;
  double DurationSeconds = 0;
  std::vector<TStreamInfo> Streams;
  int CountOf(AVMediaType type) const;
  const TStreamInfo* First(AVMediaType type) const;
};

// Opens the file again through the libraries; with decodeAll, reads and
// decodes every packet (counting frames, errors and each stream's duration
// from its timestamps). Throws std::runtime_error when the file cannot be
// opened.
TMediaInfo ProbeMedia(const std::string& path, bool decodeAll = true);

} // namespace testsupport
