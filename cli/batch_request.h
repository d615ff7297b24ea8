// TBatchRequest: what one kvconvert call asks for, as read from its
// arguments; the values the user left out stay unset and come from the
// option window's initial choices and the settings file (the format, MP4,
// is the command line's own).
#pragma once

#include "converter/av_converter.h"

#include <optional>
#include <string>
#include <vector>

namespace cli {

// A page choice as the user spelled it: the box's name, or an alias that
// stands for the box of that kind on the chosen format's page.
struct TPageChoice {
  std::string Option; // how it was given, for messages: "--norm" or "--set"
  std::string Box;    // the box name ("aviVideoEncoder"), empty for an alias
  std::string Alias;  // "norm", "audio-bitrate"... (empty for a box name)
  std::string Item;   // the item as typed
};

struct TBatchRequest {
  std::vector<std::string> Files;
  // MP4 unless -f says otherwise: a command-line user expects a format of
  // today, while the option window keeps its own initial format. "" is OTHEN.
  std::string FormatName = "mp4";
  std::optional<std::string> OutputDir; // default: the first file's folder
  std::vector<TPageChoice> Choices;
  std::optional<int> StartSeconds, EndSeconds, Volume;
  bool Overwrite = false;
  bool CopyTimestamp = false;
  std::optional<int> Jobs; // 0: one after another, as 1
  std::optional<converter::TConvertPriority> Priority;
  std::optional<converter::TLogLevel> LogLevel;
  std::string LogFile;
  bool Json = false;
};

} // namespace cli
