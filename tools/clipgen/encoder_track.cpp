#include "tools/clipgen/clip_tracks.h"

#include <stdexcept>

namespace clipgen {

namespace {

// Private options some encoders need for the same input to give the same
// bytes every time. libx264's macroblock-tree rate control reads memory it
// never wrote when the picture height is not a multiple of 16 (seen with
// 160x120: the second clip written in one process differed).
struct TReproducibleOption {
  const char* Encoder;
  const char* Name;
  const char* Value;
};
constexpr TReproducibleOption kReproducibleOptions[] = {
    {"libx264", "mbtree", "0"},
};

} // namespace

void FailWriting(const std::string& fileName, const std::string& what) {
  throw std::runtime_error("Could not write '" + fileName + "': " + what);
}

void FailWriting(const std::string& fileName, const std::string& what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  ff::av_strerror(code, text, sizeof text);
  FailWriting(fileName, what + ": " + text);
}

const AVCodec& FindClipEncoder(const TTrackTarget& target, const std::string& name,
                               AVMediaType type) {
  const AVCodec* codec = ff::avcodec_find_encoder_by_name(name.c_str());
  if (!codec)
    FailWriting(target.FileName, "no encoder named '" + name + "'");
  if (codec->type != type)
    FailWriting(target.FileName,
                "'" + name + "' is not a " + ff::av_get_media_type_string(type) + " encoder");
  return *codec;
}

TEncoderTrack::TEncoderTrack(const TTrackTarget& target, const AVCodec& codec)
    : Target(target), Encoder(codec), Codec(ff::avcodec_alloc_context3(&codec)),
      Packet(ff::av_packet_alloc()) {
  if (!Codec || !Packet)
    FailWriting(Target.FileName, "out of memory setting up encoder " + std::string(codec.name));
}

void TEncoderTrack::Open() {
  // One thread and bit-exact output keep the bytes the same from run to run.
  Codec->thread_count = 1;
  Codec->flags |= AV_CODEC_FLAG_BITEXACT;
  if (Target.Output.oformat->flags & AVFMT_GLOBALHEADER)
    Codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const std::string name = Encoder.name;
  medialib::TDictionary options;
  for (const TReproducibleOption& option : kReproducibleOptions)
    if (name == option.Encoder)
      options.Set(option.Name, option.Value);
  if (int code = ff::avcodec_open2(Codec.get(), &Encoder, options.Address()); code < 0)
    FailWriting(Target.FileName, "could not open encoder " + name, code);
  Stream = ff::avformat_new_stream(&Target.Output, nullptr);
  if (!Stream)
    FailWriting(Target.FileName, "could not add a stream for " + name);
  Stream->time_base = Codec->time_base;
  if (int code = ff::avcodec_parameters_from_context(Stream->codecpar, Codec.get()); code < 0)
    FailWriting(Target.FileName, "could not copy the parameters of " + name, code);
}

void TEncoderTrack::Send(const AVFrame* frame) {
  const std::string name = Encoder.name;
  int code = ff::avcodec_send_frame(Codec.get(), frame);
  if (code < 0)
    FailWriting(Target.FileName, "encoder " + name + " refused a frame", code);
  for (;;) {
    code = ff::avcodec_receive_packet(Codec.get(), Packet.get());
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
      return;
    if (code < 0)
      FailWriting(Target.FileName, "encoder " + name + " failed", code);
    if (Packet->duration == 0)
      Packet->duration = PacketDuration;
    WritePacket();
  }
}

void TEncoderTrack::WritePacket() {
  if (Packet->pts != AV_NOPTS_VALUE)
    Packet->pts += TimestampOffset;
  if (Packet->dts != AV_NOPTS_VALUE)
    Packet->dts += TimestampOffset;
  ff::av_packet_rescale_ts(Packet.get(), Codec->time_base, Stream->time_base);
  Packet->stream_index = Stream->index;
  // The muxer takes the packet's reference and leaves Packet blank.
  if (int code = ff::av_interleaved_write_frame(&Target.Output, Packet.get()); code < 0)
    FailWriting(Target.FileName, "could not write a " + std::string(Encoder.name) + " packet",
                code);
}

} // namespace clipgen
