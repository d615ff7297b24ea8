// PrintReport: the state of a running conversion as a progress event (when
// the owner listens to OnProgress) or a status line (when it only listens to
// OnLog), and at the end of the run the summary of the bytes written. The
// figures themselves come from ComputeProgress (progress.cpp); this file
// gathers the run's state for it and words the line.
#include "engine/progress.h"
#include "engine/transcode_state.h"

#include "medialib/ff.h"
#include "platform/text_format.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace engine {

namespace {

using platform::FormatText;

// The status line is kept to the size of the report's line buffer.
constexpr std::size_t kLineLimit = 1023;

void Append(std::string& line, const std::string& piece) {
  line += piece;
  if (line.size() > kLineLimit)
    line.resize(kLineLimit);
}

int64_t OutputFileSize(const TCustomFFmpegHlpr& session) {
  AVIOContext* pb = session.OutputFileCount > 0 ? session.OutputFiles[0].Context->pb : nullptr;
  if (!pb)
    return 0;
  // The file on disk lacks what still waits in the output's buffer (all of
  // a small output until its end), and the write position lies short of
  // the end after a seek back to fill in a header: the larger is written.
  const int64_t onDisk = ff::avio_size(pb);
  const int64_t position = ff::avio_seek(pb, 0, SEEK_CUR);
  return std::max<int64_t>({onDisk, position, 0});
}

float StreamQuality(const TOutputStreamState& ost) {
  return ost.EncodingNeeded ? static_cast<float>(ost.CodedQuality) / FF_QP2LAMBDA : -1.0f;
}

double Psnr(double error) {
  return -10.0 * std::log10(error);
}

void AppendQpHistogram(TCustomFFmpegHlpr& session, std::string& line, float quality) {
  const int qp = static_cast<int>(std::lrint(quality));
  if (qp >= 0 && qp < static_cast<int>(session.QpHistogram.size()))
    session.QpHistogram[qp] += 1;
  for (int j = 0; j < 32; ++j)
    Append(line, FormatText("%X", static_cast<int>(std::lrint(
                                      std::log(session.QpHistogram[j] + 1.0) / std::log(2.0)))));
}

// Per plane: the final report uses the encoder's accumulated errors over all
// frames, the others the last coded picture's.
void AppendPsnr(std::string& line, const TOutputStreamState& ost, int frame, bool final) {
  const AVCodecContext* enc = ost.Encoder;
  Append(line, "PSNR=");
  double errorSum = 0, scaleSum = 0;
  static const char kPlanes[] = {'Y', 'U', 'V'};
  for (int j = 0; j < 3; ++j) {
    double error =
        final ? static_cast<double>(enc->error[j]) : static_cast<double>(ost.CodedError[j]);
    double scale = static_cast<double>(enc->width) * enc->height * 255.0 * 255.0;
    if (final)
      scale *= frame;
    if (j > 0)
      scale /= 4;
    errorSum += error;
    scaleSum += scale;
    Append(line, FormatText("%c:%2.2f ", kPlanes[j], Psnr(error / scale)));
  }
  Append(line, FormatText("*:%2.2f ", Psnr(errorSum / scaleSum)));
}

TRunProgressState ProgressStateOf(const TTranscodeRun& run) {
  const TCustomFFmpegHlpr& session = run.Session;
  TRunProgressState state;
  state.ElapsedUs = ff::av_gettime() - session.TimerStart;
  state.WrittenBytes = OutputFileSize(session);
  state.TotalOutputMs = session.TotalOutputDuration;
  for (const TOutputStreamState& ost : run.OutputStreams)
    state.Streams.push_back({ost.Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO,
                             ost.FrameNumber, StreamQuality(ost),
                             static_cast<double>(ost.CurrentPts) * av_q2d(ost.Stream->time_base)});
  return state;
}

} // namespace

void PrintReport(TTranscodeRun& run, bool final) {
  TCustomFFmpegHlpr& session = run.Session;
  const std::optional<TProgressRecord> progress = ComputeProgress(ProgressStateOf(run));
  if (!progress)
    return; // nothing is said before the first picture is out

  std::string line;
  bool videoSeen = false;
  for (const TOutputStreamState& ost : run.OutputStreams) {
    if (ost.Stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
      continue;
    if (videoSeen) {
      Append(line, FormatText("q=%2.1f ", StreamQuality(ost)));
      continue;
    }
    Append(line, FormatText("frame=%5d fps=%3d q=%3.1f ", progress->FrameNumber,
                            progress->FramesPerSecond, progress->Quality));
    if (final)
      Append(line, "L");
    if (session.QpHist)
      AppendQpHistogram(session, line, progress->Quality);
    if (ost.EncodingNeeded && ost.Encoder && (ost.Encoder->flags & AV_CODEC_FLAG_PSNR))
      AppendPsnr(line, ost, progress->FrameNumber, final);
    videoSeen = true;
  }

  const int64_t size = progress->WrittenBytes;
  if (session.OnProgress || session.Verbose > 0 || final) {
    Append(line, FormatText("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", size / 1024.0,
                            progress->ConvertedSeconds, progress->BitRateKbps));
    if (session.Verbose > 1)
      Append(line, FormatText(" dup=%d drop=%d", session.FramesDup, session.FramesDrop));
    if (session.OnProgress)
      session.OnProgress(session, *progress);
    else if (session.Verbose >= 0)
      session.Log(1, line);
  }

  if (final && session.Verbose >= 0 && session.HasLogHandler()) {
    const double raw =
        static_cast<double>(session.VideoSize + session.AudioSize + session.ExtraSize);
    const double overhead = raw > 0 ? 100.0 * (static_cast<double>(size) - raw) / raw : 0;
    session.Log(1, FormatText("video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing "
                              "overhead %f%%\r\n",
                              session.VideoSize / 1024.0, session.AudioSize / 1024.0,
                              session.ExtraSize / 1024.0, overhead));
  }
}

} // namespace engine
