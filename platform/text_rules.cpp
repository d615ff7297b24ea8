/*
 * Lowers, compares and trims texts byte by byte; bytes above 127 are neither folded nor trimmed.
 */
#include "platform/text_rules.h"

#include <algorithm>

namespace platform {
namespace {

char LowerChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlankOrControl(char c) {
  // Controls 0 to 31 and the blank; DEL (127) is kept.
  return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), LowerChar);
  return lower;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, LowerChar, LowerChar);
}

// Returns a view into the caller's text, which must outlive it.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlankOrControl(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlankOrControl(text.back()))
    text.remove_suffix(1);
  return text;
}

} // namespace platform
