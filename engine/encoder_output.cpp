/*
 * Turns encoder output into file writes for both encoder modes. EncodeAndWrite either sends the
 * frame and drains the packets inline, or hands the frame to the stream's TEncoderThread and
 * writes whatever packets it already has ready. CatchUpEncoder waits for such a thread and adds
 * the bytes to the session's audio or video size. Every packet goes through WriteEncodedPacket,
 * which records its picture info on the stream, rescales its timestamps, writes it through
 * WriteFrame and appends its two-pass statistics.
 */
#include "engine/encoder_output.h"

#include "medialib/ff.h"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {

// Bytes are read from the last to the first, so {0x01, 0x02} with count 2 gives 0x0201, that is
// 513.
uint64_t ReadLittleEndian(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = (value << 8) | bytes[i];
  return value;
}

// AV_PKT_DATA_QUALITY_STATS: u32le quality, u8 picture type, u8 error count,
// u16 reserved, then u64le squared-error sums.
void ReadCodedPictureInfo(const AVPacket& packet, TOutputStreamState& ost) {
  // Set for every packet, even one without quality statistics, whose other Coded* fields then keep
  // their previous values.
  ost.CodedKey = (packet.flags & AV_PKT_FLAG_KEY) != 0;
  size_t size = 0;
  const uint8_t* stats = ff::av_packet_get_side_data(&packet, AV_PKT_DATA_QUALITY_STATS, &size);
  if (!stats || size < 6)
    return;
  ost.CodedQuality = static_cast<int>(ReadLittleEndian(stats, 4));
  ost.CodedPictType = stats[4];
  const size_t errors = std::min<size_t>(stats[5], ost.CodedError.size());
  // The i-th sum starts at byte 8 + 8i and is read only when all 8 of its bytes lie inside the
  // side data; the count is also capped by CodedError's size.
  for (size_t i = 0; i < errors && 8 + 8 * (i + 1) <= size; ++i)
    ost.CodedError[i] = ReadLittleEndian(stats + 8 + 8 * i, 8);
}

// One packet of the stream's encoder into the file; returns its payload size.
// `stats`: the encoder's two-pass statistics text for it, or nullptr.
int WriteEncodedPacket(TTranscodeRun& run, TOutputStreamState& ost, AVPacket& packet,
                       const char* stats) {
  AVCodecContext* encoder = ost.Encoder;
  ReadCodedPictureInfo(packet, ost);
  if (encoder->codec_type == AVMEDIA_TYPE_AUDIO)
    packet.flags |= AV_PKT_FLAG_KEY;
  // Taken now, since av_packet_unref below empties the packet.
  const int size = packet.size;
  ff::av_packet_rescale_ts(&packet, encoder->time_base, ost.Stream->time_base);
  packet.stream_index = ost.Stream->index;
  WriteFrame(run, run.Session.OutputFiles[ost.FileIndex].Context.get(), &packet, encoder);
  ff::av_packet_unref(&packet);
  if (ost.PassLogFile && stats && *stats)
    std::fputs(stats, ost.PassLogFile.get());
  return size;
}

} // namespace

std::string EncoderErrorText(const std::string& prefix, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (ff::av_strerror(code, text, sizeof text) < 0)
    std::snprintf(text, sizeof text, "error %d", code);
  return prefix + ": " + text;
}

void CatchUpEncoder(TTranscodeRun& run, TOutputStreamState& ost) {
  if (!ost.EncoderThread)
    return;
  int written = 0;
  ost.EncoderThread->CatchUp([&](AVPacket& packet, const std::string& stats) {
    written += WriteEncodedPacket(run, ost, packet, stats.c_str());
  });
  (ost.Encoder->codec_type == AVMEDIA_TYPE_AUDIO ? run.Session.AudioSize : run.Session.VideoSize) +=
      written;
}

int EncodeAndWrite(TTranscodeRun& run, TOutputStreamState& ost, const AVFrame* frame) {
  int written = 0;
  if (ost.EncoderThread) {
    const int result =
        ost.EncoderThread->Send(frame, [&](AVPacket& packet, const std::string& stats) {
          written += WriteEncodedPacket(run, ost, packet, stats.c_str());
        });
    return result < 0 ? result : written;
  }
  AVCodecContext* encoder = ost.Encoder;
  int result = ff::avcodec_send_frame(encoder, frame);
  if (result == AVERROR_EOF && !frame)
    return 0; // already drained
  if (result < 0)
    return result;
  // The packet is made once per run and reused by every later call; a failed allocation returns
  // ENOMEM.
  if (!run.EncodedPacket)
    run.EncodedPacket.reset(ff::av_packet_alloc());
  if (!run.EncodedPacket)
    return AVERROR(ENOMEM);
  AVPacket* packet = run.EncodedPacket.get();
  for (;;) {
    result = ff::avcodec_receive_packet(encoder, packet);
    // EAGAIN means the encoder wants another frame; EOF means it is fully drained after a nullptr
    // frame.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
      break;
    if (result < 0)
      return result;
    written += WriteEncodedPacket(run, ost, *packet, encoder->stats_out);
  }
  return written;
}

} // namespace engine
