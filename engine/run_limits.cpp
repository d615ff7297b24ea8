// The limits of a run that more than one stage applies: the recording time
// in a stream's own units, the size limit of an output file, and how long
// a timestamp gap may be filled.
#include "engine/transcode_state.h"

#include "medialib/ff.h"
#include "platform/text_format.h"

#include <algorithm>

namespace engine {

int64_t RecordingTimeIn(const TCustomFFmpegHlpr& session, AVRational unit) {
  if (unit.num <= 0 || unit.den <= 0)
    return INT64_MAX / 2; // no unit to count in: no limit, and room to subtract from
  return ff::av_rescale_rnd(session.RecordingTime, unit.den, int64_t{unit.num} * 1000000,
                            AV_ROUND_UP);
}

bool FileSizeLimitReached(const TTranscodeRun& run, int fileIndex) {
  const TCustomFFmpegHlpr& session = run.Session;
  if (session.LimitFileSize <= 0 || fileIndex >= static_cast<int>(run.OutputFileStates.size()))
    return false;
  const TOutputFileState& state = run.OutputFileStates[fileIndex];
  AVIOContext* pb = session.OutputFiles[fileIndex].Context->pb;
  const int64_t position = pb ? ff::avio_seek(pb, 0, SEEK_CUR) : 0;
  return std::max(position, state.HeaderBytes + state.PacketBytes) >= session.LimitFileSize;
}

double LongestFilledGap(const TTranscodeRun& run, const TInputStreamState& ist) {
  const TCustomFFmpegHlpr& session = run.Session;
  const AVFormatContext* input = session.InputFiles[ist.FileIndex].Context.get();
  const double inputSeconds =
      input && input->duration > 0 ? static_cast<double>(input->duration) / 1000000.0 : 0.0;
  return std::max(inputSeconds, static_cast<double>(session.DtsDeltaThreshold));
}

void LogShortenedGap(TCustomFFmpegHlpr& session, const TOutputStreamState& ost, double gapSeconds,
                     double keptSeconds) {
  session.Log(1, platform::FormatText("Output stream #%d.%d: a timestamp gap of %.3f s is kept "
                                      "for %.3f s only; the stream goes on after it",
                                      ost.FileIndex, ost.StreamIndex, gapSeconds, keptSeconds));
}

} // namespace engine
