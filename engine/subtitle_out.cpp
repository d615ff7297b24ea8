// Re-encoding one decoded subtitle into an output subtitle stream.
#include "engine/transcode_state.h"
#include "medialib/ff.h"

namespace engine {

namespace {

constexpr int kSubtitleBufferBytes = 65536;

} // namespace

void DoSubtitleOut(TTranscodeRun& run, TOutputStreamState& ost, TInputStreamState& ist,
                   const AVSubtitle& subtitle, int64_t pts) {
  TCustomFFmpegHlpr& session = run.Session;
  if (pts == kNoTimestamp) {
    if (session.HasLogHandler())
      session.Log(0, "Subtitle packets must have a pts");
    return;
  }
  std::vector<uint8_t>& buffer = run.SubtitleBuffer;
  if (buffer.size() < kSubtitleBufferBytes)
    buffer.resize(kSubtitleBufferBytes);
  AVCodecContext* encoder = ost.Encoder;
  const AVRational streamBase = ost.Stream->time_base;
  const AVRational milliseconds{1, 1000};
  const int64_t outputPts = ff::av_rescale_q(pts, ist.Stream->time_base, streamBase);
  // DVB subtitles are written twice: the picture at its start display time
  // and an empty page at its end display time, which takes it off screen.
  const bool dvb = encoder->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
  const int count = dvb ? 2 : 1;
  AVFormatContext* output = session.OutputFiles[ost.FileIndex].Context.get();
  if (!run.EncodedPacket)
    run.EncodedPacket.reset(ff::av_packet_alloc());
  AVPacket* packet = run.EncodedPacket.get();
  if (!packet)
    return;
  for (int i = 0; i < count; ++i) {
    AVSubtitle copy = subtitle;
    copy.pts = ff::av_rescale_q(pts, ist.Stream->time_base, kMicrosecondBase);
    if (i == 1)
      copy.num_rects = 0;
    const int size =
        ff::avcodec_encode_subtitle(encoder, buffer.data(), kSubtitleBufferBytes, &copy);
    if (size < 0) {
      if (session.HasLogHandler())
        session.Log(0, "Subtitle encoding failed");
      return;
    }
    // The payload stays in the run's buffer; the muxer copies what it keeps.
    ff::av_packet_unref(packet);
    packet->data = buffer.data();
    packet->size = size;
    packet->stream_index = ost.Stream->index;
    packet->pts = outputPts;
    if (dvb) {
      const uint32_t displayTime = i == 0 ? subtitle.start_display_time : subtitle.end_display_time;
      packet->pts += ff::av_rescale_q(displayTime, milliseconds, streamBase);
    } else if (subtitle.end_display_time > subtitle.start_display_time &&
               subtitle.end_display_time != UINT32_MAX) {
      packet->duration = ff::av_rescale_q(subtitle.end_display_time - subtitle.start_display_time,
                                          milliseconds, streamBase);
    }
    packet->dts = packet->pts;
    WriteFrame(run, output, packet, encoder);
    ff::av_packet_unref(packet);
  }
}

} // namespace engine
