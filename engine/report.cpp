// PrintReport: the state of a running conversion as a progress event (when
// the owner listens to OnProgress) or a status line (when it only listens to
// OnLog), and at the end of the run the summary of the bytes written.
#include "engine/transcode_state.h"

#include "medialib/ff.h"
#include "platform/text_format.h"

#include <cmath>
#include <limits>

namespace engine {

namespace {

using platform::FormatText;

// The status line is kept to the size of the report's line buffer.
constexpr std::size_t kLineLimit = 1023;
constexpr double kUnknownPosition = 1e10; // seconds: no stream has written anything yet

void Append(std::string& line, const std::string& piece) {
  line += piece;
  if (line.size() > kLineLimit)
    line.resize(kLineLimit);
}

int64_t OutputFileSize(const TCustomFFmpegHlpr& session) {
  AVIOContext* pb = session.OutputFileCount > 0 ? session.OutputFiles[0].Context->pb : nullptr;
  if (!pb)
    return 0;
  const int64_t size = ff::avio_size(pb);
  return size >= 0 ? size : ff::avio_seek(pb, 0, SEEK_CUR);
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

int ClampToInt(double value) {
  if (value >= std::numeric_limits<int>::max())
    return std::numeric_limits<int>::max();
  if (value <= std::numeric_limits<int>::min())
    return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

} // namespace

void PrintReport(TTranscodeRun& run, bool final) {
  TCustomFFmpegHlpr& session = run.Session;
  const int64_t size = OutputFileSize(session);
  std::string line;
  double position = kUnknownPosition;
  int frame = -1;
  int fps = -1;
  float quality = -1.0f;
  bool videoSeen = false;

  for (const TOutputStreamState& ost : run.OutputStreams) {
    const bool isVideo = ost.Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    if (isVideo && videoSeen) {
      Append(line, FormatText("q=%2.1f ", StreamQuality(ost)));
    } else if (isVideo) {
      const float elapsed = static_cast<float>(ff::av_gettime() - session.TimerStart) / 1000000.0f;
      // Nothing is said before the first picture is out.
      if (ost.FrameNumber < 1)
        return;
      frame = ost.FrameNumber;
      fps = elapsed > 1.0f ? static_cast<int>(frame / elapsed + 0.5f) : 0;
      quality = StreamQuality(ost);
      Append(line, FormatText("frame=%5d fps=%3d q=%3.1f ", frame, fps, quality));
      if (final)
        Append(line, "L");
      if (session.QpHist)
        AppendQpHistogram(session, line, quality);
      if (ost.EncodingNeeded && ost.Encoder && (ost.Encoder->flags & AV_CODEC_FLAG_PSNR))
        AppendPsnr(line, ost, frame, final);
      videoSeen = true;
    }
    const double streamPosition =
        static_cast<double>(ost.CurrentPts) * av_q2d(ost.Stream->time_base);
    if (streamPosition > 0 && streamPosition < position)
      position = streamPosition;
  }
  // Before any stream has a position the run is at its start: time 0 and no
  // bit rate, rather than a huge made-up time.
  const bool positionKnown = position < kUnknownPosition;
  if (!positionKnown)
    position = 0;
  else if (position < 0.01)
    position = 0.01;

  if (session.OnProgress || session.Verbose > 0 || final) {
    const double bitrate = positionKnown ? static_cast<double>(size) * 8 / position / 1000 : 0;
    Append(line, FormatText("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", size / 1024.0, position,
                            bitrate));
    if (session.Verbose > 1)
      Append(line, FormatText(" dup=%d drop=%d", session.FramesDup, session.FramesDrop));
    if (session.OnProgress)
      session.OnProgress(session, frame, fps, ClampToInt(position * 1000), quality,
                         static_cast<float>(bitrate), size, session.TotalOutputDuration);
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
