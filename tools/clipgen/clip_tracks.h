// The streams of a clip being written. WriteClip makes one track per stream,
// writes the header, then always steps the track whose next item is due
// first, so the packets reach the muxer roughly in time order; at the end it
// finishes every track (flushing held-back packets) and writes the trailer.
#pragma once

#include "medialib/owners.h"
#include "tools/clipgen/clip_generator.h"

#include <memory>
#include <string>

namespace clipgen {

// Throws std::runtime_error("Could not write 'file': what[: library error]").
[[noreturn]] void FailWriting(const std::string& fileName, const std::string& what);
[[noreturn]] void FailWriting(const std::string& fileName, const std::string& what, int code);

// The output a track writes into (borrowed; it outlives the tracks).
struct TTrackTarget {
  AVFormatContext& Output;
  const std::string& FileName;
};

class TClipTrack {
public:
  virtual ~TClipTrack() = default;
  virtual bool Done() const = 0;
  // Presentation time of the next item, in seconds from the clip's start.
  virtual double NextSeconds() const = 0;
  virtual void WriteNext() = 0;
  virtual void Finish() {}
};

// The encoder named `name` for media of `type`, or a failure naming both.
const AVCodec& FindClipEncoder(const TTrackTarget& target, const std::string& name,
                               AVMediaType type);

// A track fed through an encoder: the context is set up by the derived track,
// then Open() opens it and adds the stream; Send() encodes one frame (nullptr
// flushes) and writes every packet that comes out; WritePacket() writes
// Packet, timed in the encoder's time base.
class TEncoderTrack : public TClipTrack {
public:
  void Finish() override { Send(nullptr); }

protected:
  TEncoderTrack(const TTrackTarget& target, const AVCodec& codec);
  void Open();
  void Send(const AVFrame* frame);
  void WritePacket();

  TTrackTarget Target;
  const AVCodec& Encoder;
  medialib::TCodecContextPtr Codec;
  AVStream* Stream = nullptr; // owned by the output context
  medialib::TPacketPtr Packet;
  // Given to packets the encoder leaves without a duration (video encoders
  // mostly do); without it muxers cut the last frame from the stream.
  int64_t PacketDuration = 0;
  // Added to every packet's timestamps, in the encoder's time base.
  int64_t TimestampOffset = 0;
};

std::unique_ptr<TClipTrack> MakeVideoTrack(const TTrackTarget& target, const AVCodec& codec,
                                           const TClipSpec& spec);
std::unique_ptr<TClipTrack> MakeAudioTrack(const TTrackTarget& target, const AVCodec& codec,
                                           const TClipSpec& spec);
std::unique_ptr<TClipTrack> MakeSubtitleTrack(const TTrackTarget& target, const AVCodec& codec,
                                              const TClipSpec& spec);

} // namespace clipgen
