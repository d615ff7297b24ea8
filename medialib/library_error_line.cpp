/*
 * Keeps the last error-level library message per thread; NoteLibraryMessage overwrites it, and a
 * TLibraryErrorWatch clears it on construction and reads it afterwards.
 */
#include "medialib/library_error_line.h"

#include "medialib/av_headers.h"

namespace medialib {

namespace {

thread_local std::string LastErrorLine;

} // namespace

void NoteLibraryMessage(int libraryLevel, std::string_view text) {
  if (libraryLevel > AV_LOG_ERROR)
    return;
  // Trailing newlines and spaces are cut, so Explain yields "text: line" on one line.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  if (!text.empty())
    LastErrorLine.assign(text);
}

TLibraryErrorWatch::TLibraryErrorWatch() {
  LastErrorLine.clear();
}

std::string TLibraryErrorWatch::LastLine() const {
  return LastErrorLine;
}

std::string TLibraryErrorWatch::Explain(const std::string& text) const {
  return LastErrorLine.empty() ? text : text + ": " + LastErrorLine;
}

} // namespace medialib
