// Text-to-number conversions of the option layer. Option values arrive as
// text (option lines, presets); these turn them into the kinds the option
// table declares, the same way whatever the process locale is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// An integer as option texts write it: optional leading blanks, an optional
// sign, then decimal digits, or hexadecimal digits after "$", "x" or "0x"
// (either letter case). Nothing may follow the digits. Empty when the text
// is not such a number or the number lies outside [minimum, maximum].
std::optional<int64_t> ParseIntegerText(std::string_view text, int64_t minimum, int64_t maximum);

// A real with a point as the decimal separator, whatever the locale:
// optional blanks around it, an optional sign, digits with an optional
// fraction and exponent. Empty for anything else, infinities and NaN
// included.
std::optional<double> ParseRealText(std::string_view text);

// The value kinds of the option table. Each raises FFMpegException naming
// the option and the bad text, e.g.
// "Invalid integer value 'abc' for option 'vframes'".
int ParseIntegerOption(const std::string& optionName, const std::string& text);
int64_t ParseInt64Option(const std::string& optionName, const std::string& text);
double ParseRealOption(const std::string& optionName, const std::string& text);

} // namespace engine
