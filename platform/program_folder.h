// The folders the program keeps its own files in: its program folder (the
// folder of the running executable), and the per-user configuration and
// data folders of the XDG base directory rules, each in a subfolder named
// after the product. Every folder comes with its trailing separator.
#pragma once

#include <string>

namespace platform {

// The name of the product's subfolder in the per-user folders.
inline constexpr char ProductFolderName[] = "kelvaro-video-converter";

// The folder of the running executable; empty when the system does not tell.
std::string ProgramFolder();

// $XDG_CONFIG_HOME (default ~/.config) + the product's subfolder. Not created
// here: only the settings store decides whether it may be made.
std::string UserConfigFolder();

// $XDG_DATA_HOME (default ~/.local/share) + the product's subfolder. Not
// created here.
std::string UserDataFolder();

// programFolder when it exists and can be written to; otherwise the per-user
// data folder, created when missing, and fellBack is set. An installed
// program cannot write beside itself, so its log, statistics and update
// files go there.
std::string WritableFolder(const std::string& programFolder, bool& fellBack);

} // namespace platform
