/*
 * Walks the text one UTF-8 sequence at a time. DecodeUtf8 accepts only well-formed, shortest-form
 * sequences. TerminalSafe copies those unless they are controls, and writes each byte of an
 * invalid or control sequence as "\xNN".
 */
#include "cli/terminal_text.h"

#include <cstdio>

namespace cli {
namespace {

// The code point of the UTF-8 sequence at `at` and its length; length 0
// when no valid sequence starts there.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t lowest = 0;
  if (lead < 0x80)
    return codePoint = lead, 1;
  if ((lead & 0xE0) == 0xC0)
    length = 2, lowest = 0x80, codePoint = lead & 0x1F;
  else if ((lead & 0xF0) == 0xE0)
    length = 3, lowest = 0x800, codePoint = lead & 0x0F;
  else if ((lead & 0xF8) == 0xF0)
    length = 4, lowest = 0x10000, codePoint = lead & 0x07;
  else
    return 0;
  if (at + length > text.size())
    return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80)
      return 0;
    codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
  }
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  // Overlong forms (C0 80 for NUL), code points above 0x10FFFF and surrogates all give 0.
  return codePoint < lowest || codePoint > 0x10FFFF || surrogate ? 0 : length;
}

void AppendEscaped(std::string& out, unsigned char byte) {
  char escaped[5];
  std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
  out += escaped;
}

} // namespace

std::string TerminalSafe(std::string_view text, TLineBreaks breaks) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(text, at, codePoint);
    // C1 controls arrive as two-byte sequences (U+0085 is C2 85), and both of their bytes are
    // escaped. DEL is escaped as well.
    const bool control = (codePoint < 0x20 && !(codePoint == '\n' && breaks == TLineBreaks::lbKept)) ||
                         (codePoint >= 0x7F && codePoint <= 0x9F);
    if (length == 0 || control) {
      // An invalid sequence escapes only its first byte, and decoding restarts at the next byte,
      // so a valid character after a stray byte still shows.
      for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i)
        AppendEscaped(out, static_cast<unsigned char>(text[at + i]));
      at += length == 0 ? 1 : length;
      continue;
    }
    out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

} // namespace cli
