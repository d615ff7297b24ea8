// The set-up steps that touch the libraries' codecs and muxers: the stream
// mapping log, opening encoders and decoders under the converter's
// CodecLock, the meta-data maps, the headers and the session description
// of an RTP-only run.
#include "engine/codec_threads.h"
#include "engine/pass_statistics.h"
#include "engine/transcode_setup_steps.h"
#include "engine/worker_thread.h"

#include "medialib/ff.h"
#include "medialib/library_error_line.h"
#include "platform/text_format.h"
#include "platform/thread_priority.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace engine {

using platform::FormatText;

void LogStreamMapping(TTranscodeRun& run) {
  TCustomFFmpegHlpr& session = run.Session;
  if (session.Verbose < 0 || !session.HasLogHandler())
    return;
  session.Log(1, "Stream mapping:");
  for (const TOutputStreamState& ost : run.OutputStreams) {
    const TInputStreamState& source = run.InputStreams[ost.SourceIndex];
    session.Log(1, FormatText("  Stream #%d.%d -> #%d.%d", source.FileIndex, source.StreamIndex,
                              ost.FileIndex, ost.StreamIndex));
    if (ost.SyncInput != &source)
      session.Log(
          1, FormatText(" [sync #%d.%d]", ost.SyncInput->FileIndex, ost.SyncInput->StreamIndex));
  }
}

namespace {

// Frames waiting for an encoder on its own thread: enough to ride out the
// unevenness of decoding and encoding, a few pictures of memory.
constexpr std::size_t kEncoderQueueFrames = 4;

// Text subtitle encoders refuse to open without the styles (an ASS header)
// that the decoder of their source made when it opened.
void CopySubtitleHeader(const AVCodecContext* decoder, AVCodecContext& encoder) {
  if (!decoder || !decoder->subtitle_header || decoder->subtitle_header_size <= 0 ||
      encoder.subtitle_header)
    return;
  const int size = decoder->subtitle_header_size;
  encoder.subtitle_header = static_cast<uint8_t*>(ff::av_mallocz(size + 1));
  if (!encoder.subtitle_header)
    throw FFMpegException("av_mallocz fail");
  std::memcpy(encoder.subtitle_header, decoder->subtitle_header, size);
  encoder.subtitle_header_size = size;
}

// What the encoder tells of its whole stream once opened (the rate
// control's buffer size and peak rate, among others) belongs to the
// stream: muxers size their buffers and clocks from it. The MPEG program
// stream muxer, without it, believes the nominal bit rate even where the
// encoder cannot keep it (a 720p picture at 200 kbit/s), stamps its packs
// with a clock that runs far ahead of the pictures, and other players then
// misread the file.
void CopyCodedSideData(const AVCodecContext& encoder, AVStream& stream) {
  for (int i = 0; i < encoder.nb_coded_side_data; ++i) {
    const AVPacketSideData& data = encoder.coded_side_data[i];
    uint8_t* copy = ff::av_stream_new_side_data(&stream, data.type, data.size);
    if (!copy)
      throw FFMpegException("av_mallocz fail");
    std::memcpy(copy, data.data, data.size);
  }
}

// How the encoder of one output stream runs with the task's threads.
TEncoderThreading ThreadingOf(const TCustomFFmpegHlpr& session, const AVCodecContext& encoder,
                              const AVCodec& codec) {
  // Subtitles are encoded as they come, never on a thread.
  if (encoder.codec_type == AVMEDIA_TYPE_SUBTITLE)
    return {};
  TEncoderThreading threading = EncoderThreading(codec, session.CodecThreads());
  // The per-frame statistics want each picture's packet as it is encoded,
  // and a size limit is checked against what was written after each packet.
  if ((encoder.codec_type == AVMEDIA_TYPE_VIDEO && !session.VStatsFileName.empty()) ||
      session.LimitFileSize > 0)
    threading.OwnThread = false;
  return threading;
}

// The encoders of the run that will have a thread of their own.
int EncoderThreadsOfTheirOwn(const TTranscodeRun& run) {
  int count = 0;
  for (const TOutputStreamState& ost : run.OutputStreams) {
    const AVCodec* codec = ost.EncodingNeeded && ost.Encoder ? EncoderOf(*ost.Encoder) : nullptr;
    if (codec && ThreadingOf(run.Session, *ost.Encoder, *codec).OwnThread)
      ++count;
  }
  return count;
}

} // namespace

// The second pass of an MPEG video encoder dies in the library when its
// bit rate is below what the statistics allow (pass_statistics.h), so the
// rate is checked with the options the encoder will open with. The lowest
// rate is the rate control's own model of it; the library gave up at 1.02
// times that figure without B pictures and up to 1.2 times with them, so
// the run asks for 1.1 and 1.3 times.
void CheckSecondPassBitRate(AVCodecContext& encoder, const AVCodec& codec,
                            const TOutputStreamState& ost) {
  if (!(encoder.flags & AV_CODEC_FLAG_PASS2) || !encoder.stats_in ||
      !ReadsMpegVideoPassStatistics(codec))
    return;
  medialib::TDictionary options(ost.Setup->EncoderOptions);
  ff::av_opt_set_dict2(&encoder, options.Address(), AV_OPT_SEARCH_CHILDREN);
  if (encoder.time_base.num <= 0 || encoder.time_base.den <= 0)
    return;
  const std::string text = encoder.stats_in;
  const double framesPerSecond =
      1 / av_q2d(encoder.time_base) / std::max(encoder.ticks_per_frame, 1);
  // The entries are well-formed: a type field reads "type:3" only for a B picture.
  const double margin = text.find("type:3") == std::string::npos ? 1.1 : 1.3;
  const double lowest =
      margin * LowestSecondPassBitRate(text, framesPerSecond, encoder.qmax > 0 ? encoder.qmax : 31);
  if (static_cast<double>(encoder.bit_rate) < lowest)
    throw FFMpegException(FormatText("The video bit rate of %lld bit/s is too low for the "
                                     "two-pass statistics of output stream #%d.%d: they need "
                                     "at least %lld bit/s",
                                     static_cast<long long>(encoder.bit_rate), ost.FileIndex,
                                     ost.StreamIndex, static_cast<long long>(std::ceil(lowest))));
}

const AVCodec* EncoderOf(const AVCodecContext& encoder) {
  return encoder.codec ? encoder.codec : ff::avcodec_find_encoder(encoder.codec_id);
}

void OpenEncoders(TTranscodeRun& run) {
  TCustomFFmpegHlpr& session = run.Session;
  for (TOutputStreamState& ost : run.OutputStreams) {
    if (!ost.EncodingNeeded)
      continue;
    AVCodecContext* enc = ost.Encoder;
    const AVCodec* codec = EncoderOf(*enc);
    if (!codec)
      throw FFMpegException(
          FormatText("Unsupported codec for output stream #%d.%d", ost.FileIndex, ost.StreamIndex));
    if (enc->codec_type == AVMEDIA_TYPE_SUBTITLE)
      CopySubtitleHeader(run.InputStreams[ost.SourceIndex].Decoder, *enc);
    const TEncoderThreading threading = ThreadingOf(session, *enc, *codec);
    enc->thread_count = threading.ThreadCount;
    CheckSecondPassBitRate(*enc, *codec, ost);
    {
      std::lock_guard lock(session.CodecLock);
      const medialib::TLibraryErrorWatch reason;
      if (ff::avcodec_open2(enc, codec, ost.Setup->EncoderOptions.Address()) < 0)
        throw FFMpegException(
            reason.LastLine().empty()
                ? FormatText("Error while opening codec for output stream #%d.%d - maybe "
                             "incorrect parameters such as bit_rate, rate, width or height",
                             ost.FileIndex, ost.StreamIndex)
                : FormatText("Error while opening codec for output stream #%d.%d: %s",
                             ost.FileIndex, ost.StreamIndex, reason.LastLine().c_str()));
      session.AddOpenEncoder(&ost.Setup->Codec);
    }
    session.ExtraSize += enc->extradata_size;
    if (ff::avcodec_parameters_from_context(ost.Stream->codecpar, enc) < 0)
      throw FFMpegException("av_mallocz fail");
    CopyCodedSideData(*enc, *ost.Stream);
    ost.Stream->time_base = enc->time_base;
    if (enc->codec_type == AVMEDIA_TYPE_VIDEO)
      ost.Stream->avg_frame_rate =
          enc->framerate.num > 0 ? enc->framerate : av_inv_q(enc->time_base);
    if (threading.OwnThread)
      ost.EncoderThread = std::make_unique<TEncoderThread>(*enc, kEncoderQueueFrames);
  }
}

void OpenDecoders(TTranscodeRun& run) {
  TCustomFFmpegHlpr& session = run.Session;
  const int encoderThreads = EncoderThreadsOfTheirOwn(run);
  for (TInputStreamState& ist : run.InputStreams) {
    if (!ist.DecodingNeeded)
      continue;
    const AVCodecID id = ist.Decoder ? ist.Decoder->codec_id : ist.Stream->codecpar->codec_id;
    const AVCodec* codec = ist.Decoder ? ff::avcodec_find_decoder(id) : nullptr;
    if (!codec)
      throw FFMpegException(FormatText("Unsupported codec (id=%d) for input stream #%d.%d",
                                       static_cast<int>(id), ist.FileIndex, ist.StreamIndex));
    // Decoders that thread by frames or slices give the same pictures. One
    // threading by frames holds pictures back, which the end of a run gives
    // out even past a recording time: a run cut at a time threads its
    // decoders by slices only, so that it ends on the picture it would end
    // on without threads.
    ist.Decoder->thread_count = DecoderThreadCount(session.CodecThreads(), encoderThreads);
    ist.Decoder->thread_type =
        session.RecordingTime > 0 ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
    std::lock_guard lock(session.CodecLock);
    if (ff::avcodec_open2(ist.Decoder, codec, nullptr) < 0)
      throw FFMpegException(FormatText("Error while opening codec for input stream #%d.%d",
                                       ist.FileIndex, ist.StreamIndex));
    session.AddOpenDecoder(&session.InputFiles[ist.FileIndex].Codecs[ist.StreamIndex]);
  }
}

void GiveEncoderThreadsPrecedence(TTranscodeRun& run) {
  TCustomFFmpegHlpr& session = run.Session;
  const TFFmpegThread* worker = session.WorkerThread();
  if (!worker || !worker->IsCurrentThread())
    return;
  const bool selfThreading =
      std::any_of(run.OutputStreams.begin(), run.OutputStreams.end(), [](const auto& ost) {
        return ost.EncodingNeeded && ost.Encoder && ost.Encoder->thread_count > 1 &&
               (EncoderOf(*ost.Encoder)->capabilities & AV_CODEC_CAP_OTHER_THREADS);
      });
  // Refused, the run only takes a little longer: worth a debugging line.
  if (selfThreading && !platform::LowerCallingThread(kRunThreadNiceSteps) &&
      session.Verbose > 1 && session.HasLogHandler())
    session.Log(2, "Could not lower the run's thread below its encoders' threads");
}

void CopyMetaDataMaps(TTranscodeRun& run) {
  TCustomFFmpegHlpr& session = run.Session;
  // The file-level texts of the old fixed fields, under today's keys.
  static const char* const kKeys[] = {"title", "artist", "author", "copyright", "comment",
                                      "album", "date",   "track",  "genre"};
  for (int m = 0; m < session.MetaDataMapCount; ++m) {
    const TMetaDataMap& map = session.MetaDataMaps[m];
    if (map.OutFileIndex < 0 || map.OutFileIndex >= session.OutputFileCount)
      throw FFMpegException(FormatText("Invalid output file index %d map_meta_data(%d,%d)",
                                       map.OutFileIndex, map.OutFileIndex, map.InFileIndex));
    if (map.InFileIndex < 0 || map.InFileIndex >= session.InputFileCount)
      throw FFMpegException(FormatText("Invalid input file index %d map_meta_data(%d,%d)",
                                       map.InFileIndex, map.OutFileIndex, map.InFileIndex));
    const AVFormatContext* in = session.InputFiles[map.InFileIndex].Context.get();
    AVFormatContext* out = session.OutputFiles[map.OutFileIndex].Context.get();
    for (const char* key : kKeys)
      if (const AVDictionaryEntry* e = ff::av_dict_get(in->metadata, key, nullptr, 0))
        ff::av_dict_set(&out->metadata, key, e->value, 0);
  }
}

namespace {

void LogSessionDescription(TTranscodeRun& run) {
  TCustomFFmpegHlpr& session = run.Session;
  std::vector<AVFormatContext*> outputs;
  for (int f = 0; f < session.OutputFileCount; ++f)
    outputs.push_back(session.OutputFiles[f].Context.get());
  std::vector<char> text(2048, '\0');
  ff::av_sdp_create(outputs.data(), static_cast<int>(outputs.size()), text.data(),
                    static_cast<int>(text.size()));
  session.Log(1, "SDP: " + platform::Trim(text.data()));
}

} // namespace

void WriteHeaders(TTranscodeRun& run) {
  TCustomFFmpegHlpr& session = run.Session;
  bool wantSdp = true;
  run.DvFrames.resize(session.OutputFileCount);
  for (int f = 0; f < session.OutputFileCount; ++f) {
    TOutputFile& output = session.OutputFiles[f];
    const medialib::TLibraryErrorWatch reason;
    if (ff::avformat_write_header(output.Context.get(), output.MuxerOptions.Address()) < 0)
      throw FFMpegException(
          reason.LastLine().empty()
              ? FormatText("Could not write header for output file #%d (incorrect codec "
                           "parameters ?)",
                           f)
              : FormatText("Could not write header for output file #%d: %s", f,
                           reason.LastLine().c_str()));
    run.DvFrames[f] = TDvFramePacer::For(*output.Context);
    if (std::string_view(output.Context->oformat->name) != "rtp")
      wantSdp = false;
  }
  if (wantSdp && session.HasLogHandler())
    LogSessionDescription(run);
}

} // namespace engine
