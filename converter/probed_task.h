// TProbedTask: a file opened as a task before it joins the converter's
// list. Opening and probing is the slow part of adding a file, and it needs
// no list: front ends open many files at once on threads of their own and
// hand each to the list on the main thread, in the order the user gave.
#pragma once

#include "converter/ffmpeg_hlpr.h"

#include <memory>
#include <string>

namespace converter {

struct TProbedTask {
  std::string FileName;
  // The opened session; null when the file could not be opened.
  std::unique_ptr<TFFmpegHlpr> Session;
  std::string Error; // why it could not, in the engine's words
};

} // namespace converter
