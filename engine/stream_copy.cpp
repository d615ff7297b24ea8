// The one road of every output packet into its file (WriteFrame) and the
// copy of an input packet into a stream-copied output stream.
#include "engine/packet_timing.h"
#include "engine/transcode_state.h"

#include "medialib/error_text.h"
#include "medialib/ff.h"
#include "platform/text_format.h"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {

TOutputStreamState* FindOutputStream(TTranscodeRun& run, const AVFormatContext* output,
                                     int streamIndex) {
  if (streamIndex < 0 || streamIndex >= static_cast<int>(output->nb_streams))
    return nullptr;
  const AVStream* stream = output->streams[streamIndex];
  for (TOutputStreamState& ost : run.OutputStreams)
    if (ost.Stream == stream)
      return &ost;
  return nullptr;
}

// What went wrong with a packet the muxer did not take. Failures of the file
// (a full disk, an I/O error) are told as such; anything else is the muxer
// refusing the packet, which "Error while parsing header" (the text for the
// same code when a file is opened) would misname.
std::string WriteErrorText(int code, const AVFormatContext& output, const TOutputStreamState* ost) {
  if (code == AVERROR(ENOSPC) || code == AVERROR(EIO) || code == AVERROR(ENOMEM) || !ost)
    return medialib::LibraryErrorText(code, "av_interleaved_write_frame()");
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  if (ff::av_strerror(code, reason, sizeof reason) < 0)
    std::snprintf(reason, sizeof reason, "error %d", code);
  return platform::FormatText(
      "av_interleaved_write_frame(): the %s muxer refused a packet of output stream #%d.%d: %s",
      output.oformat->name, ost->FileIndex, ost->StreamIndex, reason);
}

} // namespace

// No bitstream filter is ever attached to an output stream, so the packet
// goes to the muxer as it is; `codec` would only name the stream in a
// filter's error.
void WriteFrame(TTranscodeRun& run, AVFormatContext* output, AVPacket* packet,
                AVCodecContext* /*codec*/) {
  TOutputStreamState* ost = FindOutputStream(run, output, packet->stream_index);
  if (ost) {
    // Muxers refuse a dts that does not grow. An input whose clock steps
    // back (files joined end to end) must not end the run: such a packet
    // follows the last one written.
    if (packet->dts != kNoTimestamp && ost->LastDts != kNoTimestamp &&
        packet->dts <= ost->LastDts) {
      packet->dts = ost->LastDts + 1;
      if (packet->pts != kNoTimestamp)
        packet->pts = std::max(packet->pts, packet->dts);
    }
    if (packet->dts != kNoTimestamp)
      ost->LastDts = packet->dts;
    const int64_t start = packet->pts != kNoTimestamp ? packet->pts : packet->dts;
    if (start != kNoTimestamp)
      ost->CurrentPts = std::max(ost->CurrentPts, start + std::max<int64_t>(packet->duration, 0));
  }
  const int result = ff::av_interleaved_write_frame(output, packet);
  if (result < 0)
    throw FFMpegException(WriteErrorText(result, *output, ost));
  run.PacketsWritten += 1;
}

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
