// The copy of an input packet into a stream-copied output stream: from the
// first key frame on, counted, timestamps rescaled, then into WriteFrame.
#include "engine/packet_timing.h"
#include "engine/transcode_state.h"

#include "medialib/ff.h"

namespace engine {

void CopyPacket(TTranscodeRun& run, TOutputStreamState& ost, const TInputStreamState& ist,
                const AVPacket& packet) {
  // A copy starts at a key frame: what comes before cannot be decoded.
  if (ost.FrameNumber == 0 && !(packet.flags & AV_PKT_FLAG_KEY))
    return;
  TCustomFFmpegHlpr& session = run.Session;
  switch (ist.Stream->codecpar->codec_type) {
  case AVMEDIA_TYPE_AUDIO:
    session.AudioSize += packet.size;
    break;
  case AVMEDIA_TYPE_VIDEO:
    session.VideoSize += packet.size;
    ost.SyncOpts += 1;
    break;
  default:
    break;
  }
  ost.CodedKey = (packet.flags & AV_PKT_FLAG_KEY) != 0;

  AVPacket* out = run.CopyPacket.get();
  if (ff::av_packet_ref(out, &packet) < 0)
    throw FFMpegException("av_mallocz fail");
  const AVRational from = ist.Stream->time_base;
  const AVRational to = ost.Stream->time_base;
  // The output's timeline begins at the start time, for copied streams as
  // for the encoded ones (which count from it in their sync clock).
  const int64_t start = ff::av_rescale_q(session.StartTime, kMicrosecondBase, to);
  out->stream_index = ost.StreamIndex;
  out->pts =
      packet.pts != kNoTimestamp ? ff::av_rescale_q(packet.pts, from, to) - start : kNoTimestamp;
  // A packet without dts but with a pts (the first pictures of a reordered
  // stream, before the demuxer knows the delay) leaves the dts to the muxer,
  // which derives it from the pts and the stream's reorder delay; a guess
  // from the input clock could run ahead of the dts that follow. Without
  // either, the packet is placed at the input's clock.
  if (packet.dts != kNoTimestamp)
    out->dts = ff::av_rescale_q(packet.dts, from, to) - start;
  else if (packet.pts != kNoTimestamp)
    out->dts = kNoTimestamp;
  else
    out->dts = ff::av_rescale_q(ist.Pts - session.StartTime, kMicrosecondBase, to);
  // Containers that store a pts for every packet (Matroska, MP4) refuse one
  // without: a packet the demuxer could not give one (the last pictures of
  // a cut program stream) is shown when it is decoded.
  if (out->pts == kNoTimestamp)
    out->pts = out->dts;
  out->duration = ff::av_rescale_q(CredibleDuration(session, packet.duration, from), from, to);
  out->flags = packet.flags;
  try {
    WriteFrame(run, session.OutputFiles[ost.FileIndex].Context.get(), out, ost.Encoder);
  } catch (...) {
    ff::av_packet_unref(out);
    throw;
  }
  ff::av_packet_unref(out);
  ost.FrameNumber += 1;
}

} // namespace engine
