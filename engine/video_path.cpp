#include "engine/transcode_state.h"

namespace engine {

// Placeholders until the video path lands.
AVFrame* PreprocessPicture(TTranscodeRun&, TInputStreamState&, AVFrame* picture,
                           medialib::TFramePtr&) {
  return picture;
}
int DoVideoOut(TTranscodeRun&, TOutputStreamState&, TInputStreamState&, AVFrame*) {
  throw FFMpegException("Video re-encoding is not available yet");
}
void WriteVideoStats(TTranscodeRun&, TOutputStreamState&, int) {}
void FlushVideoEncoder(TTranscodeRun&, TOutputStreamState&) {}
void DoSubtitleOut(TTranscodeRun&, TOutputStreamState&, TInputStreamState&, const AVSubtitle&,
                   int64_t) {}

} // namespace engine
