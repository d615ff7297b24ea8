/*
 * Formats printf-style into a std::string, trying a 512-byte stack buffer first and formatting
 * again into an exact-size heap buffer when the text is longer.
 */
#include "platform/text_format.h"

#include "platform/text_rules.h"

#include <cstdio>
#include <vector>

namespace platform {

std::string FormatTextV(const char* format, va_list args) {
  va_list copy;
  // vsnprintf uses up a va_list, so the first try reads a copy and leaves args for the second.
  va_copy(copy, args);
  char small[512];
  int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed < 0)
    return {};
  if (static_cast<std::size_t>(needed) < sizeof small)
    return std::string(small, static_cast<std::size_t>(needed));
  std::vector<char> large(static_cast<std::size_t>(needed) + 1);
  std::vsnprintf(large.data(), large.size(), format, args);
  return std::string(large.data(), static_cast<std::size_t>(needed));
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  return text;
}

std::string Trim(const std::string& text) {
  return std::string(Trimmed(text));
}

} // namespace platform
