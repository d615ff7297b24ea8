// The program's one rule for comparing and cleaning names: format names,
// option values, file name endings, flags. Case is folded for ASCII letters
// only, whatever the locale, since the texts compared are the program's own
// and the libraries'; trimming takes blanks and control characters off both
// ends.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string LowerCase(std::string_view text);
bool SameTextIgnoringCase(std::string_view a, std::string_view b);
// The text without blanks and control characters around it.
std::string_view Trimmed(std::string_view text);

} // namespace platform
