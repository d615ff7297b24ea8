// WriteFrame: the one road of every output packet into its file, from the
// encoders, the subtitle path and stream copy (through the DV frame pacer
// for a DV file). It keeps each stream's dts
// growing and its written position (CurrentPts) for the packet loop and the
// report, and counts the packets written.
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

// Hands one packet to the muxer.
void Interleave(TTranscodeRun& run, AVFormatContext* output, AVPacket* packet) {
  const int result = ff::av_interleaved_write_frame(output, packet);
  if (result < 0)
    throw FFMpegException(
        WriteErrorText(result, *output, FindOutputStream(run, output, packet->stream_index)));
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
  TDvFramePacer* dv = ost && ost->FileIndex < static_cast<int>(run.DvFrames.size())
                          ? run.DvFrames[ost->FileIndex].get()
                          : nullptr;
  if (dv)
    dv->Take(*packet, [&](AVPacket* out) { Interleave(run, output, out); });
  else
    Interleave(run, output, packet);
  run.PacketsWritten += 1;
}

void FinishDvFrames(TTranscodeRun& run) {
  for (size_t f = 0; f < run.DvFrames.size(); ++f) {
    if (!run.DvFrames[f])
      continue;
    AVFormatContext* output = run.Session.OutputFiles[f].Context.get();
    run.DvFrames[f]->Finish([&](AVPacket* out) { Interleave(run, output, out); });
  }
}

} // namespace engine
