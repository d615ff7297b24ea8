// The steps of the transcode set-up, split over transcode_setup*.cpp. Each
// raises FFMpegException with the message the user sees; the caller's
// TTranscodeRun frees whatever a step built before it failed.
#pragma once

#include "engine/transcode_state.h"

namespace engine {

// transcode_setup_streams.cpp: the output stream's codec parameters, from
// its source for a stream copy or for its encoder, with the scaling, audio
// and two-pass state of a re-encoded stream. `runningNumber` is the stream's
// place in the run's output table (it names the two-pass statistics file).
void SetupOutputStream(TTranscodeRun& run, TOutputStreamState& ost, int runningNumber);

// The two-pass statistics file of an output stream: PassLogFileName (or
// "ffmpeg2pass") + "-" + running number + ".log", at most 1023 characters.
std::string PassLogFileNameFor(const TCustomFFmpegHlpr& session, int runningNumber);

// transcode_setup_open.cpp
void LogStreamMapping(TTranscodeRun& run);
void OpenEncoders(TTranscodeRun& run);
void OpenDecoders(TTranscodeRun& run);
void CopyMetaDataMaps(TTranscodeRun& run);
void WriteHeaders(TTranscodeRun& run);

} // namespace engine
