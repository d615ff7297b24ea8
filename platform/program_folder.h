// Where the program writes files of its own (the video statistics file, the
// log): beside the executable, as users expect, unless that folder cannot be
// written to (an installed program), then in the per-user data folder.
#pragma once

#include <string>

namespace platform {

// The folder of the running program, with its trailing separator; empty
// when the system does not tell.
std::string ProgramFolder();

// programFolder when it exists and can be written to; otherwise the
// per-user data folder of the product ($XDG_DATA_HOME, default
// ~/.local/share, then "kelvaro-video-converter/"), created when missing,
// and fellBack is set. Both come with their trailing separator.
std::string WritableFolder(const std::string& programFolder, bool& fellBack);

} // namespace platform
