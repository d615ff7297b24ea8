// Text for a terminal from names the program does not control: a file name
// may hold control bytes (an ESC sequence that recolours or rewrites the
// screen), C1 controls or bytes that are not UTF-8. Those are shown as
// "\xNN"; everything else, UTF-8 letters of any script included, as it is.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// Whether a line break stays one: in a message the program's own lines
// break, in a single name nothing does.
enum class TLineBreaks { lbKept, lbEscaped };

std::string TerminalSafe(std::string_view text, TLineBreaks breaks = TLineBreaks::lbKept);

} // namespace cli
