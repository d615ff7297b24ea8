// The media library's own words about what it refused. When a library call
// fails, the library has usually logged why ("height not divisible by 2",
// "swf does not support that sample rate, ..."); the engine's message for
// the failure carries that line instead of a guess. Each thread keeps the
// last error line the library logged on it, whatever the log level the user
// chose.
#pragma once

#include <string>
#include <string_view>

namespace medialib {

// Called by the library's log hook for every message, on the thread that
// logged it; keeps messages of error level and worse.
void NoteLibraryMessage(int libraryLevel, std::string_view text);

// Forgets the calling thread's last error line; what the library logs on
// this thread from then on can be taken with LastLine.
class TLibraryErrorWatch {
public:
  TLibraryErrorWatch();
  // The last error line logged on this thread since the watch began; empty
  // when there is none.
  std::string LastLine() const;
  // `text`, with the library's line after it when there is one:
  // "<text>: <line>".
  std::string Explain(const std::string& text) const;
};

} // namespace medialib
