/*
 * Turns option text into integers and reals without consulting the locale. ParseIntegerText and
 * ParseRealText strip blanks and a sign by hand and let std::from_chars read the rest. Any
 * leftover character, bad digit or out-of-range value gives an empty optional. The three
 * Parse*Option wrappers choose the range of their result type and turn an empty result into an
 * FFMpegException through ThrowBadValue, so the option table gets either a number or an exception.
 */
#include "engine/options/option_values.h"

#include "engine/ffmpeg_exception.h"
#include "platform/text_format.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace engine {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view SkipLeadingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  return text;
}

std::string_view SkipTrailingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// The digits of a hexadecimal number when the text starts with one of its
// prefixes; the text itself otherwise.
bool StripHexPrefix(std::string_view& text) {
  // "$" and "x"/"X" are checked before "0x"/"0X", so "$ff", "xff" and "0XFF" all leave "ff" for
  // base 16, while "0" alone stays decimal. A bare prefix such as "0x" leaves empty text, which
  // the caller refuses.
  if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
    text.remove_prefix(1);
    return true;
  }
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    return true;
  }
  return false;
}

[[noreturn]] void ThrowBadValue(const char* kind, const std::string& optionName,
                                const std::string& text) {
  throw FFMpegException(platform::FormatText("Invalid %s value '%s' for option '%s'", kind,
                                             text.c_str(), optionName.c_str()));
}

} // namespace

std::optional<int64_t> ParseIntegerText(std::string_view text, int64_t minimum, int64_t maximum) {
  text = SkipLeadingBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const int base = StripHexPrefix(text) ? 16 : 10;
  // from_chars takes no sign of its own here, so the magnitude is read
  // unsigned and the range is checked with the sign applied.
  uint64_t magnitude = 0;
  // Refuses empty digits and a second sign, so "-", "--5" and "+-5" are all bad.
  if (text.empty() || text.front() == '+' || text.front() == '-')
    return std::nullopt;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // The whole remainder must be digits, so trailing blanks ("12 ") fail here. A magnitude past 64
  // bits fails with result_out_of_range.
  if (error != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  if (negative) {
    // 2^63 is accepted only with a minus sign and is mapped to INT64_MIN directly, because
    // negating it as int64_t would overflow.
    if (magnitude > uint64_t{1} << 63)
      return std::nullopt;
    const int64_t value = magnitude == uint64_t{1} << 63 ? std::numeric_limits<int64_t>::min()
                                                         : -static_cast<int64_t>(magnitude);
    if (value < minimum || value > maximum)
      return std::nullopt;
    return value;
  }
  if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return std::nullopt;
  const auto value = static_cast<int64_t>(magnitude);
  if (value < minimum || value > maximum)
    return std::nullopt;
  return value;
}

std::optional<double> ParseRealText(std::string_view text) {
  // Unlike integers, reals also drop trailing blanks, so " 1.5\t" reads as 1.5.
  text = SkipTrailingBlanks(SkipLeadingBlanks(text));
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() ||
      !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
    return std::nullopt; // no second sign, no "inf" or "nan"
  double value = 0;
  // "1e" stops before the e and fails the end check, and "1e400" fails with result_out_of_range.
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return negative ? -value : value;
}

int ParseIntegerOption(const std::string& optionName, const std::string& text) {
  const auto value =
      ParseIntegerText(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  if (!value)
    ThrowBadValue("integer", optionName, text);
  // The bounds passed were int's, so the narrowing keeps the value: "0x80000000" (2147483648) is
  // refused, while "-0x80000000" gives INT_MIN.
  return static_cast<int>(*value);
}

int64_t ParseInt64Option(const std::string& optionName, const std::string& text) {
  const auto value = ParseIntegerText(text, std::numeric_limits<int64_t>::min(),
                                      std::numeric_limits<int64_t>::max());
  if (!value)
    ThrowBadValue("integer", optionName, text);
  return *value;
}

double ParseRealOption(const std::string& optionName, const std::string& text) {
  const auto value = ParseRealText(text);
  if (!value)
    ThrowBadValue("real", optionName, text);
  return *value;
}

} // namespace engine
