// Transcode: the whole conversion of the session's opened files. The run's
// tables live in `run` and are freed however this ends; codecs still open
// after a failure are closed by the session's clean-up after the run
// (TranscodeAndCleanUp in session.cpp) through its lists of open codecs.
#include "engine/session.h"
#include "engine/transcode_state.h"

#include "medialib/error_text.h"
#include "medialib/ff.h"
#include "platform/text_format.h"

namespace engine {

namespace {

// A run that failed leaves no half-made file behind and every file that was
// there as it was: each output's own file is dropped. Its byte stream stays
// open until FreeAll closes it.
void DiscardUnfinishedOutputs(TCustomFFmpegHlpr& session) {
  for (int i = 0; i < session.OutputFileCount; ++i)
    session.OutputFiles[i].CreatedFile.Discard();
}

// The trailers are written: each output's byte stream is closed (its last
// bytes flushed) and its file put in place under the output's name.
void PutOutputsInPlace(TCustomFFmpegHlpr& session) {
  for (int i = 0; i < session.OutputFileCount; ++i) {
    TOutputFile& output = session.OutputFiles[i];
    AVFormatContext* context = output.Context.get();
    if (context && context->pb && context->oformat && !(context->oformat->flags & AVFMT_NOFILE)) {
      const int closed = ff::avio_closep(&context->pb);
      if (closed < 0)
        throw FFMpegException(medialib::LibraryErrorText(closed, "avio_closep()"));
    }
    std::string error;
    const std::string chosen = output.CreatedFile.TargetPath();
    if (!output.CreatedFile.Commit(error))
      throw FFMpegException(platform::FormatText("Could not put the output file '%s' in place: %s",
                                                 output.CreatedFile.TargetPath().c_str(),
                                                 error.c_str()));
    const std::string& placed = output.CreatedFile.TargetPath();
    if (placed != chosen) {
      session.Log(1, platform::FormatText("'%s' was taken meanwhile; the output is '%s'",
                                          chosen.c_str(), placed.c_str()));
      if (i == 0)
        session.PlacedOutputName = placed;
    }
  }
}

} // namespace

void TCustomFFmpegHlpr::Transcode() {
  TTranscodeRun run(*this);
  PlacedOutputName.clear();
  try {
    SetupTranscode(run);
    RunPacketLoop(run);
    // A run stopped before it wrote a single packet made nothing to keep: a
    // container without media is a file no player opens.
    if (StopRequested() && run.PacketsWritten == 0) {
      DiscardUnfinishedOutputs(*this);
    } else {
      PutOutputsInPlace(*this);
      OutputsInPlace = true;
    }
  } catch (...) {
    DiscardUnfinishedOutputs(*this);
    throw;
  }
  FinishedOk = !StopRequested();
}

} // namespace engine
