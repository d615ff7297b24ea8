// Transcode: the whole conversion of the session's opened files. The run's
// tables live in `run` and are freed however this ends; codecs still open
// after a failure are closed by the session's clean-up after the run
// (TranscodeAndCleanUp in session.cpp) through OpenEncoders and OpenDecoders.
#include "engine/session.h"
#include "engine/transcode_state.h"

#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

// A run that failed leaves no half-made file behind: each output file the
// session opened is removed (a regular file only: the name may be a device).
// Its byte stream stays open until FreeAll closes it.
void RemoveUnfinishedOutputs(const TCustomFFmpegHlpr& session) {
  for (int i = 0; i < session.OutputFileCount; ++i) {
    const AVFormatContext* context = session.OutputFiles[i].Context.get();
    if (!context || !context->pb || !context->url || !context->oformat ||
        (context->oformat->flags & AVFMT_NOFILE))
      continue;
    struct stat info {};
    if (stat(context->url, &info) == 0 && S_ISREG(info.st_mode))
      unlink(context->url);
  }
}

} // namespace

void TCustomFFmpegHlpr::Transcode() {
  TTranscodeRun run(*this);
  try {
    SetupTranscode(run);
    RunPacketLoop(run);
  } catch (...) {
    RemoveUnfinishedOutputs(*this);
    throw;
  }
  FinishedOk = !StopRequested;
}

} // namespace engine
