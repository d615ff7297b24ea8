// The steps of the transcode set-up, split over transcode_setup*.cpp. Each
// raises FFMpegException with the message the user sees; the caller's
// TTranscodeRun frees whatever a step built before it failed.
#pragma once

#include "engine/transcode_state.h"

namespace engine {

// transcode_setup_statistics.cpp: claims a statistics file for the run
// (or keeps `claim`, already held on it); raises when it is one of the
// run's inputs or outputs, or another conversion running now uses it in a
// way that conflicts with `use`.
void ClaimStatisticsFile(TTranscodeRun& run, const std::string& path, TClaimUse use,
                         TFileClaim claim = {});
// Creates a claimed statistics file; raises `failure` + path (and logs
// why) when it cannot be created safely.
TFilePtr CreateRunStatisticsFile(TTranscodeRun& run, const std::string& path,
                                 const std::string& failure);
// An encoder that writes its statistics itself (libx264: the file, and
// ".temp", ".mbtree" and ".mbtree.temp" beside it) opens them as any file:
// raises, as CreateRunStatisticsFile would, when one of those names is a
// link or a file that is not the user's alone.
void CheckLibraryStatisticsFiles(TTranscodeRun& run, const std::string& path);
// Opens the per-frame video statistics file when one is asked for and a
// video stream is encoded; a name the program chose gets a number when
// another conversion running now writes that one.
void OpenVideoStatistics(TTranscodeRun& run);

// transcode_setup_streams.cpp: the output stream's codec parameters, from
// its source for a stream copy or for its encoder, with the scaling, audio
// and two-pass state of a re-encoded stream. `runningNumber` is the stream's
// place in the run's output table (it names the two-pass statistics file).
void SetupOutputStream(TTranscodeRun& run, TOutputStreamState& ost, int runningNumber);

// The two-pass statistics file of an output stream: PassLogFileName (or
// "ffmpeg2pass") + "-" + running number + ".log", at most 1023 characters.
std::string PassLogFileNameFor(const TCustomFFmpegHlpr& session, int runningNumber);

// transcode_setup_open.cpp
// The encoder an output stream's context was made for (the one the user
// chose, libxvid rather than the default mpeg4 one); a bare codec id falls
// back to the library's encoder for it.
const AVCodec* EncoderOf(const AVCodecContext& encoder);
void LogStreamMapping(TTranscodeRun& run);
void OpenEncoders(TTranscodeRun& run);
void OpenDecoders(TTranscodeRun& run);
// Once the encoders and their threads exist: a run on a worker of its own
// with an encoder that schedules threads of its own (libx264) lowers the
// worker below them (kRunThreadNiceSteps). A run on its caller's thread
// keeps the caller's priority, which could not be raised again.
void GiveEncoderThreadsPrecedence(TTranscodeRun& run);
void CopyMetaDataMaps(TTranscodeRun& run);
void WriteHeaders(TTranscodeRun& run);

} // namespace engine
