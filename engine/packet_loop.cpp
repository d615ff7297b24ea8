// The second half of a transcode: the loop that chooses the next input,
// reads a packet, corrects its timestamps and hands it on, until the inputs
// end, a limit is reached or a stop is requested; then the flush, the
// trailers, the final report and the closing of the run's codecs.
#include "engine/encoder_output.h"
#include "engine/swf_header.h"
#include "engine/transcode_state.h"

#include "medialib/error_text.h"
#include "medialib/ff.h"
#include "platform/text_format.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace engine {

namespace {

// Seconds written so far: frames sent to the encoder for re-encoded video,
// the end of the last packet written for everything else.
double OutputPosition(const TOutputStreamState& ost) {
  if (ost.EncodingNeeded && ost.Encoder && ost.Encoder->codec_type == AVMEDIA_TYPE_VIDEO)
    return static_cast<double>(ost.SyncOpts) * av_q2d(ost.Encoder->time_base);
  return static_cast<double>(ost.CurrentPts) * av_q2d(ost.Stream->time_base);
}

// The input file to read next: the one behind the output that lags most
// (or, with InputSync, the input that lags most); -1 when every input has
// ended, every output is finished or an output reached its frame limit.
int ChooseInputFile(const TTranscodeRun& run, double& optsMin) {
  const TCustomFFmpegHlpr& session = run.Session;
  double iptsMin = 1e100;
  optsMin = 1e100;
  int chosen = -1;
  for (const TOutputStreamState& ost : run.OutputStreams) {
    if (ost.Finished)
      continue;
    const TInputStreamState& ist = run.InputStreams[ost.SourceIndex];
    const double opts = OutputPosition(ost);
    const double ipts = static_cast<double>(ist.Pts);
    if (!run.Files[ist.FileIndex].EndReached) {
      if (ipts < iptsMin) {
        iptsMin = ipts;
        if (session.InputSync)
          chosen = ist.FileIndex;
      }
      if (opts < optsMin) {
        optsMin = opts;
        if (!session.InputSync)
          chosen = ist.FileIndex;
      }
    }
    const int type = OutputMediaType(ost);
    if (type >= 0 && type < static_cast<int>(session.MaxFrames.size()) &&
        ost.FrameNumber >= session.MaxFrames[type])
      return -1;
  }
  return chosen;
}

// The size limit ends the run once every output file is full.
bool EveryFileFull(const TTranscodeRun& run) {
  const int count = run.Session.OutputFileCount;
  if (run.Session.LimitFileSize <= 0 || count == 0)
    return false;
  for (int i = 0; i < count; ++i)
    if (!FileSizeLimitReached(run, i))
      return false;
  return true;
}

void ApplyInputOffset(const TCustomFFmpegHlpr& session, const TInputStreamState& ist,
                      AVPacket& packet) {
  const int64_t offset = ff::av_rescale_q(session.InputTsOffsets[ist.FileIndex], kMicrosecondBase,
                                          ist.Stream->time_base);
  if (packet.dts != kNoTimestamp)
    packet.dts += offset;
  if (packet.pts != kNoTimestamp)
    packet.pts += offset;
}

// A dts far from where the stream was heading (or going back) shifts the
// whole file's offset so that the output timeline stays continuous.
void CorrectDiscontinuity(TCustomFFmpegHlpr& session, const TInputStreamState& ist,
                          AVPacket& packet) {
  if (packet.dts == kNoTimestamp || ist.NextPts == kNoTimestamp || !ist.ClockFromDts ||
      session.CopyTs)
    return;
  const int64_t packetDts = ff::av_rescale_q(packet.dts, ist.Stream->time_base, kMicrosecondBase);
  const int64_t delta = packetDts - ist.NextPts;
  if (!(std::llabs(delta) > session.DtsDeltaThreshold * 1000000.0 || packetDts + 1 < ist.Pts))
    return;
  int64_t& offset = session.InputTsOffsets[ist.FileIndex];
  offset -= delta;
  if (session.Verbose > 2 && session.HasLogHandler())
    session.Log(1, platform::FormatText("timestamp discontinuity %" PRId64 ", new offset= %" PRId64,
                                        delta, offset));
  const int64_t shift = ff::av_rescale_q(delta, kMicrosecondBase, ist.Stream->time_base);
  packet.dts -= shift;
  if (packet.pts != kNoTimestamp)
    packet.pts -= shift;
}

// Reads and handles one packet of the input file. Returns false when the
// packet could not be decoded (no report follows such a packet).
bool HandleNextPacket(TTranscodeRun& run, int fileIndex) {
  TCustomFFmpegHlpr& session = run.Session;
  AVFormatContext* input = session.InputFiles[fileIndex].Context.get();
  AVPacket* packet = run.InputPacket.get();
  struct TUnref {
    AVPacket* Packet;
    ~TUnref() { ff::av_packet_unref(Packet); }
  } unref{packet};

  if (session.DoPktDump && packet->stream_index < static_cast<int>(input->nb_streams))
    ff::av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, packet, session.DoHexDump,
                         input->streams[packet->stream_index]);
  const TFileTableEntry& file = run.Files[fileIndex];
  // Streams that appear after the start of the run are not in the tables.
  if (packet->stream_index >= file.StreamCount)
    return true;
  const int istIndex = file.FirstStream + packet->stream_index;
  TInputStreamState& ist = run.InputStreams[istIndex];
  if (ist.Discard)
    return true;
  // A packet without payload (the Ogg reader hands out thousands of them
  // beside the Vorbis packets of some files) carries no picture or sound;
  // its timestamps are not to be believed either, neither for the stream's
  // clock nor as a discontinuity of the file.
  if (packet->size <= 0)
    return true;
  ApplyInputOffset(session, ist, *packet);
  CorrectDiscontinuity(session, ist, *packet);
  if (ProcessInputPacket(run, ist, istIndex, packet) < 0) {
    if (session.Verbose >= 0 && session.HasLogHandler())
      session.Log(1, platform::FormatText("Error while decoding stream #%d.%d", ist.FileIndex,
                                          ist.StreamIndex));
    return false;
  }
  return true;
}

void ReportIfDue(TTranscodeRun& run) {
  const int64_t now = ff::av_gettime();
  if (std::chrono::microseconds(now - run.LastReportTime) > run.Session.ProgressInterval) {
    run.LastReportTime = now;
    PrintReport(run, false);
  }
}

// The encoders on threads of their own finish the few frames queued for
// them, and their packets are written. A paused run does this before it
// stops, so that all its threads stand still.
void CatchUpEncoderThreads(TTranscodeRun& run) {
  for (TOutputStreamState& ost : run.OutputStreams)
    CatchUpEncoder(run, ost);
}

// Whether the run may have reached its recording time. An encoder on its own
// thread writes its packets some frames after it was given them, so an audio
// stream's written position (which the limit is checked against) lags
// behind; what was given to the encoder bounds it from above. Once that
// bound reaches the limit, the encoders catch up before the check, so that
// the run ends where it would without their threads.
bool RecordingTimeMayBeReached(const TTranscodeRun& run) {
  const TCustomFFmpegHlpr& session = run.Session;
  if (session.RecordingTime <= 0)
    return false;
  double bound = 1e100;
  bool lagging = false;
  for (const TOutputStreamState& ost : run.OutputStreams) {
    if (run.Files[run.InputStreams[ost.SourceIndex].FileIndex].EndReached)
      continue;
    const bool audioThread = ost.EncoderThread && ost.Encoder->codec_type == AVMEDIA_TYPE_AUDIO;
    lagging = lagging || audioThread;
    bound =
        std::min(bound, audioThread ? static_cast<double>(ost.SyncOpts) / ost.Encoder->sample_rate
                                    : OutputPosition(ost));
  }
  return lagging && session.RecordingTime / 1000000.0 <= bound;
}

void RunMainLoop(TTranscodeRun& run) {
  TCustomFFmpegHlpr& session = run.Session;
  while (!session.StopRequested()) {
    session.WaitWhilePaused([&run] { CatchUpEncoderThreads(run); });
    if (session.StopRequested())
      break;
    if (RecordingTimeMayBeReached(run))
      CatchUpEncoderThreads(run);
    double optsMin = 0;
    const int fileIndex = ChooseInputFile(run, optsMin);
    if (fileIndex < 0)
      break;
    if (session.RecordingTime > 0 && session.RecordingTime / 1000000.0 <= optsMin)
      break;
    if (EveryFileFull(run))
      break;
    TFileTableEntry& file = run.Files[fileIndex];
    if (file.Reader->ReadPacket(run.InputPacket.get()) < 0) {
      file.EndReached = true;
      if (session.Shortest)
        break;
      continue;
    }
    if (const int64_t correction = file.Reader->TakeStartCorrection(); !session.CopyTs)
      session.InputTsOffsets[fileIndex] -= correction;
    if (HandleNextPacket(run, fileIndex))
      ReportIfDue(run);
  }
}

// A run that was not stopped succeeds only when it did its work: a stream
// whose every packet failed to decode (a wrong forced decoder) and an
// audio or video output stream that received nothing (a start past the
// end, vframes=0, a size limit below the header) make it fail, naming the
// stream. Subtitles may rightly have nothing to say.
void CheckWorkDone(const TTranscodeRun& run) {
  for (const TInputStreamState& ist : run.InputStreams) {
    const int64_t fed = ist.PacketsDecoded + ist.PacketsUndecodable;
    const AVMediaType type = ist.Stream->codecpar->codec_type;
    const bool media = type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO;
    if (ist.DecodingNeeded && fed > 0 &&
        (ist.PacketsDecoded == 0 || (media && ist.FramesDecoded == 0)))
      throw FFMpegException(platform::FormatText(
          "Input stream #%d.%d could not be decoded: all of its %" PRId64 " packets failed",
          ist.FileIndex, ist.StreamIndex, fed));
  }
  for (const TOutputStreamState& ost : run.OutputStreams) {
    const AVMediaType type = OutputMediaType(ost);
    if ((type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) && ost.PacketsWritten == 0)
      throw FFMpegException(platform::FormatText("Output stream #%d.%d (%s) received no media",
                                                 ost.FileIndex, ost.StreamIndex,
                                                 ff::av_get_media_type_string(type)));
  }
}

// A sound-only SWF file gets a header that tells its true length.
void CompleteSwfHeader(TCustomFFmpegHlpr& session, TOutputFile& output) {
  AVFormatContext& context = *output.Context;
  if (std::string_view(context.oformat->name) != "swf" || !context.pb ||
      output.CreatedFile.WritePath().empty())
    return;
  const AVCodecParameters* sound = nullptr;
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    const AVCodecParameters* par = context.streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO)
      return; // the muxer completes the header of a file with a picture
    if (par->codec_type == AVMEDIA_TYPE_AUDIO)
      sound = par;
  }
  if (!sound)
    return;
  ff::avio_flush(context.pb);
  if (!CompleteSoundOnlySwfHeader(output.CreatedFile.WritePath(), sound->sample_rate,
                                  sound->frame_size) &&
      session.HasLogHandler())
    session.Log(0, "The SWF header could not be completed: players may report a wrong length");
}

// The trailers of all outputs; the text of the first failure, reported
// once all had their chance ("" when none failed). Failures of the file are
// told as such; anything else is the muxer refusing to finish, which the
// texts for opening a file ("Error while parsing header") would misname.
std::string WriteTrailers(TCustomFFmpegHlpr& session) {
  std::string firstError;
  for (int f = 0; f < session.OutputFileCount; ++f) {
    const AVFormatContext* output = session.OutputFiles[f].Context.get();
    const int result = ff::av_write_trailer(session.OutputFiles[f].Context.get());
    if (result >= 0)
      CompleteSwfHeader(session, session.OutputFiles[f]);
    if (result >= 0 || !firstError.empty())
      continue;
    if (result == AVERROR(ENOSPC) || result == AVERROR(EIO) || result == AVERROR(ENOMEM)) {
      firstError = medialib::LibraryErrorText(result, "av_write_trailer()");
      continue;
    }
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    if (ff::av_strerror(result, reason, sizeof reason) < 0)
      std::snprintf(reason, sizeof reason, "error %d", result);
    firstError = platform::FormatText(
        "av_write_trailer(): the %s muxer could not finish output file #%d: %s",
        output->oformat->name, f, reason);
  }
  return firstError;
}

} // namespace

void RunPacketLoop(TTranscodeRun& run) {
  TCustomFFmpegHlpr& session = run.Session;
  RunMainLoop(run);

  for (int i = 0; i < static_cast<int>(run.InputStreams.size()); ++i)
    if (run.InputStreams[i].DecodingNeeded)
      ProcessInputPacket(run, run.InputStreams[i], i, nullptr);
  FinishDvFrames(run);
  const std::string trailerError = WriteTrailers(session);
  PrintReport(run, true);

  for (TOutputStreamState& ost : run.OutputStreams)
    if (ost.EncodingNeeded && ost.Setup) {
      ost.EncoderThread.reset(); // drained by the flush; its thread ends here
      session.CloseOpenCodec(&ost.Setup->Codec);
      ost.Encoder = nullptr;
    }
  for (TInputStreamState& ist : run.InputStreams)
    if (ist.DecodingNeeded) {
      session.CloseOpenCodec(&session.InputFiles[ist.FileIndex].Codecs[ist.StreamIndex]);
      ist.Decoder = nullptr;
    }
  if (!trailerError.empty())
    throw FFMpegException(trailerError);
  if (!session.StopRequested())
    CheckWorkDone(run);
}

} // namespace engine
