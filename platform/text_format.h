#pragma once

#include <cstdarg>
#include <string>

namespace platform {

// printf-style formatting into a std::string, for the program's fixed
// message texts ("Could not find input stream #%d.%d" and the like).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);

// Blanks and control characters removed from both ends (Trimmed of
// text_rules.h, as a string of its own).
std::string Trim(const std::string& text);

} // namespace platform
