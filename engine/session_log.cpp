// Where a session's log lines go: its OnLog event, the verbosity that gates
// them (shared with the media library's own log), the worker's guarded log
// and the detail lines of the transcode stages.
#include "engine/transcode_state.h"

#include "medialib/ff.h"
#include "platform/text_format.h"

#include <algorithm>
#include <cstdarg>

namespace engine {

void TCustomFFmpegHlpr::Log(int level, const std::string& text) {
  if (OnLog)
    OnLog(*this, level, text);
}

void TCustomFFmpegHlpr::SetVerbosity(int level) {
  Verbose = level;
  // The library's error lines are always let through: a failure's message
  // carries them (the log hook still shows only what `level` asks for).
  if (medialib::LibrariesLoaded())
    ff::av_log_set_level(std::max(medialib::LibraryLogLevel(level), AV_LOG_ERROR));
  medialib::SetLogThreshold(level);
}

void TCustomFFmpegHlpr::LogFromWorker(int level, const std::string& text) noexcept {
  try {
    Log(level, text);
  } catch (...) {
    // The log handler itself failed; there is nobody left to tell.
  }
}

void LogDetail(TCustomFFmpegHlpr& session, const char* format, ...) {
  if (session.Verbose <= 2 || !session.HasLogHandler())
    return;
  va_list args;
  va_start(args, format);
  std::string text = platform::FormatTextV(format, args);
  va_end(args);
  session.Log(1, text);
}

} // namespace engine
