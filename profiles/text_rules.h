// How the option window reads the texts of its boxes and edits.
#pragma once

#include "platform/text_rules.h"

#include <string>
#include <string_view>

namespace profiles {

// The program's rules for case and blanks (platform/text_rules.h).
using platform::LowerCase;
using platform::SameTextIgnoringCase;
using platform::Trimmed;
// The text as a whole decimal 32-bit integer with an optional sign; the
// fallback for anything else ("23.976", "", "12a", a number out of range).
int IntegerOr(std::string_view text, int fallback);
// The extension of the file name that ends the path: from the name's last
// dot to its end ("CLIP.DAT" gives ".DAT", a hidden ".DAT" is all
// extension), empty without a dot. Output names replace exactly this part,
// and the input rules that go by extension read the same part.
std::string_view FileNameExtension(std::string_view path);

} // namespace profiles
