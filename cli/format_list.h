// The text of --list-formats: every format -f takes, the end of its output
// file names and the choices its jobs take, with their items and defaults.
#pragma once

#include <string>

namespace cli {

std::string FormatListText();

} // namespace cli
