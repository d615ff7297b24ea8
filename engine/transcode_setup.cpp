// The first half of a transcode: the run's stream tables, the choice of the
// input stream that feeds each output stream, and the order of the set-up
// steps up to the written headers.
#include "engine/transcode_setup_steps.h"

#include "medialib/ff.h"
#include "platform/text_format.h"

#include <new>

namespace engine {

namespace {

using platform::FormatText;

AVMediaType InputMediaType(const TInputStreamState& ist) {
  return ist.Stream->codecpar->codec_type;
}

// Works in two passes. The first gives each input file its offset in one flat stream table, and
// the second fills that table: with two streams in file 0 and three in file 1, file 1's streams
// sit at 2 to 4. A stream beyond the file's opened codecs gets no decoder, and a rate-emulated
// stream records its start time.
void BuildInputTables(TTranscodeRun& run) {
  TCustomFFmpegHlpr& session = run.Session;
  int total = 0;
  for (int f = 0; f < session.InputFileCount; ++f) {
    const int count = static_cast<int>(session.InputFiles[f].Context->nb_streams);
    TInputFile& input = session.InputFiles[f];
    run.Files.push_back({false, total, count,
                         std::make_unique<TOggAudioTiming>(*input.Context, !input.StartSought)});
    total += count;
  }
  run.InputStreams.resize(total);
  for (int f = 0; f < session.InputFileCount; ++f) {
    TInputFile& input = session.InputFiles[f];
    for (int s = 0; s < run.Files[f].StreamCount; ++s) {
      TInputStreamState& ist = run.InputStreams[run.Files[f].FirstStream + s];
      ist.FileIndex = f;
      ist.StreamIndex = s;
      ist.Stream = input.Context->streams[s];
      ist.Decoder = s < static_cast<int>(input.Codecs.size()) ? input.Codecs[s].get() : nullptr;
      ist.RateEmu = input.RateEmu;
      if (ist.RateEmu) {
        ist.Start = ff::av_gettime();
        ist.Frame = 0;
      }
    }
  }
}

// A picture, sound or subtitle stream of a codec the library knows: what an
// output can be made of. A damaged header leaves none, or only unknown ones.
bool HasReadableStream(const TCustomFFmpegHlpr& session) {
  for (int f = 0; f < session.InputFileCount; ++f) {
    const AVFormatContext* input = session.InputFiles[f].Context.get();
    for (unsigned s = 0; input && s < input->nb_streams; ++s) {
      const AVCodecParameters* codec = input->streams[s]->codecpar;
      if (codec->codec_id != AV_CODEC_ID_NONE &&
          (codec->codec_type == AVMEDIA_TYPE_VIDEO || codec->codec_type == AVMEDIA_TYPE_AUDIO ||
           codec->codec_type == AVMEDIA_TYPE_SUBTITLE))
        return true;
    }
  }
  return false;
}

// An output without any stream fails the set-up. When no input stream at all is a picture, sound
// or subtitle stream of a known codec, the message names the first input instead.
int CountOutputStreams(const TCustomFFmpegHlpr& session) {
  int total = 0;
  for (int f = 0; f < session.OutputFileCount; ++f) {
    const int count = static_cast<int>(session.OutputFiles[f].Context->nb_streams);
    if (count == 0 && session.InputFileCount > 0 && !HasReadableStream(session))
      throw FFMpegException(FormatText("The input file '%s' has no stream that can be read",
                                       session.InputFiles[0].Name.c_str()));
    if (count == 0)
      throw FFMpegException("Output file does not contain any stream");
    total += count;
  }
  return total;
}

// Map k feeds the k-th output stream in the flat order that BuildOutputTable walks, so the two
// counts must match. Both the source and the sync stream of every map must lie inside the input
// tables before any of them is indexed.
void CheckStreamMaps(const TTranscodeRun& run, int outputStreamCount) {
  const TCustomFFmpegHlpr& session = run.Session;
  if (session.StreamMapCount > 0 && session.StreamMapCount != outputStreamCount)
    throw FFMpegException("Number of stream maps must match number of output streams");
  auto exists = [&](int file, int stream) {
    return file >= 0 && file < session.InputFileCount && stream >= 0 &&
           stream < run.Files[file].StreamCount;
  };
  for (int m = 0; m < session.StreamMapCount; ++m) {
    const TStreamMap& map = session.StreamMaps[m];
    if (!exists(map.FileIndex, map.StreamIndex))
      throw FFMpegException(
          FormatText("Could not find input stream #%d.%d", map.FileIndex, map.StreamIndex));
    if (!exists(map.SyncFileIndex, map.SyncStreamIndex))
      throw FFMpegException(
          FormatText("Could not find sync stream #%d.%d", map.SyncFileIndex, map.SyncStreamIndex));
  }
}

// The first stream of the wanted type, still unused, listed by a program of
// the session's ProgramId; -1 when there is none.
int FindProgramStream(const TTranscodeRun& run, AVMediaType type) {
  // A stream counts as free while its Discard flag is still set; BuildOutputTable clears that flag
  // once an output takes the stream. A program's index is local to its file, so the file's offset
  // is added.
  const TCustomFFmpegHlpr& session = run.Session;
  for (int f = 0; f < session.InputFileCount; ++f) {
    const AVFormatContext* input = session.InputFiles[f].Context.get();
    for (unsigned p = 0; p < input->nb_programs; ++p) {
      const AVProgram* program = input->programs[p];
      if (program->id != session.ProgramId)
        continue;
      for (unsigned i = 0; i < program->nb_stream_indexes; ++i) {
        const int streamIndex = static_cast<int>(program->stream_index[i]);
        const int candidate = run.Files[f].FirstStream + streamIndex;
        if (run.InputStreams[candidate].Discard &&
            input->streams[streamIndex]->codecpar->codec_type == type)
          return candidate;
      }
    }
  }
  return -1;
}

// With maps, map k decides and only its type is checked. Otherwise the first free input of the
// output's type is taken, drawn from the session's program when ProgramId is set. Without a
// program, once every input of that type is taken, the last one is reused: with sound inputs 1 and
// 3 and three sound outputs, the outputs get 1, 3 and 3. With a program and no free stream, the
// set-up fails.
int ChooseSource(const TTranscodeRun& run, const TOutputStreamState& ost, int k) {
  const TCustomFFmpegHlpr& session = run.Session;
  const AVMediaType type = OutputMediaType(ost);
  if (session.StreamMapCount > 0) {
    const TStreamMap& map = session.StreamMaps[k];
    const int source = run.Files[map.FileIndex].FirstStream + map.StreamIndex;
    if (InputMediaType(run.InputStreams[source]) != type)
      throw FFMpegException(FormatText("Codec type mismatch for mapping #%d.%d -> #%d.%d",
                                       map.FileIndex, map.StreamIndex, ost.FileIndex,
                                       ost.StreamIndex));
    return source;
  }
  int source = -1;
  if (session.ProgramId != 0) {
    source = FindProgramStream(run, type);
  } else {
    for (int i = 0; i < static_cast<int>(run.InputStreams.size()) && source < 0; ++i)
      if (run.InputStreams[i].Discard && InputMediaType(run.InputStreams[i]) == type)
        source = i;
  }
  // An input stream may feed several outputs: the last one of the type wins.
  if (source < 0 && session.ProgramId == 0)
    for (int i = 0; i < static_cast<int>(run.InputStreams.size()); ++i)
      if (InputMediaType(run.InputStreams[i]) == type)
        source = i;
  if (source < 0)
    throw FFMpegException(FormatText("Could not find input stream matching output stream #%d.%d",
                                     ost.FileIndex, ost.StreamIndex));
  return source;
}

// k counts output streams across all files, which matches the flat table and the order of the
// maps. Clearing Discard right after the choice is what makes the next output of the same type
// pick another input. The sync input is the map's sync stream, or the source itself when there are
// no maps.
void BuildOutputTable(TTranscodeRun& run, int outputStreamCount) {
  TCustomFFmpegHlpr& session = run.Session;
  run.OutputStreams.resize(outputStreamCount);
  int k = 0;
  for (int f = 0; f < session.OutputFileCount; ++f) {
    TOutputFile& output = session.OutputFiles[f];
    for (unsigned s = 0; s < output.Context->nb_streams; ++s, ++k) {
      TOutputStreamState& ost = run.OutputStreams[k];
      ost.FileIndex = f;
      ost.StreamIndex = static_cast<int>(s);
      ost.Stream = output.Context->streams[s];
      // An output stream beyond the session's stream settings gets no settings, and therefore no
      // encoder.
      ost.Setup = s < output.Streams.size() ? &output.Streams[s] : nullptr;
      ost.Encoder = ost.Setup ? ost.Setup->Codec.get() : nullptr;
      ost.SourceIndex = ChooseSource(run, ost, k);
      run.InputStreams[ost.SourceIndex].Discard = false;
      if (session.StreamMapCount > 0) {
        const TStreamMap& map = session.StreamMaps[k];
        ost.SyncInput =
            &run.InputStreams[run.Files[map.SyncFileIndex].FirstStream + map.SyncStreamIndex];
      } else {
        ost.SyncInput = &run.InputStreams[ost.SourceIndex];
      }
    }
  }
}

void DumpOutputFormats(TTranscodeRun& run) {
  TCustomFFmpegHlpr& session = run.Session;
  for (int f = 0; f < session.OutputFileCount; ++f) {
    AVFormatContext* output = session.OutputFiles[f].Context.get();
    // The final 1 tells the library that the context is an output.
    ff::av_dump_format(output, f, output->url ? output->url : "", 1);
  }
}

// Before the packet loop, every input clock restarts at zero with no next timestamp known and the
// start flag set.
void ResetInputClocks(TTranscodeRun& run) {
  for (TInputStreamState& ist : run.InputStreams) {
    ist.Pts = 0;
    ist.NextPts = kNoTimestamp;
    ist.IsStart = true;
  }
}

} // namespace

// The steps depend on their order: tables come before stream set-up, statistics before codecs,
// decoders before encoders, and headers last. An allocation failure in any step is reported the
// same way as the library's own allocation failures.
void SetupTranscode(TTranscodeRun& run) {
  try {
    BuildInputTables(run);
    const int outputStreamCount = CountOutputStreams(run.Session);
    CheckStreamMaps(run, outputStreamCount);
    BuildOutputTable(run, outputStreamCount);
    for (int k = 0; k < outputStreamCount; ++k)
      SetupOutputStream(run, run.OutputStreams[k], k);
    OpenVideoStatistics(run);
    // Decoders first: a text subtitle encoder takes the styles that the
    // decoder of its source made when it opened. The outputs are described
    // once their encoders are open, so the description holds what is written
    // (size, pixel format, channels) instead of empty fields.
    OpenDecoders(run);
    OpenEncoders(run);
    GiveEncoderThreadsPrecedence(run);
    DumpOutputFormats(run);
    LogStreamMapping(run);
    ResetInputClocks(run);
    CopyMetaDataMaps(run);
    WriteHeaders(run);
  } catch (const std::bad_alloc&) {
    throw FFMpegException("av_mallocz fail");
  }
  // These are the frame and packets that the packet loop reuses for every packet; a failed
  // allocation stops the run before it reads anything.
  run.DecodedFrame.reset(ff::av_frame_alloc());
  run.InputPacket.reset(ff::av_packet_alloc());
  run.CopyPacket.reset(ff::av_packet_alloc());
  if (!run.DecodedFrame || !run.InputPacket || !run.CopyPacket)
    throw FFMpegException("av_mallocz fail");
  // Both clocks start once the headers are written, so the time spent on set-up is not counted.
  run.Session.TimerStart = ff::av_gettime();
  run.LastReportTime = run.Session.TimerStart;
}

} // namespace engine
