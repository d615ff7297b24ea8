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
// here: only the settings store decides whether it may be made. Without a
// home in the environment the user's home from the account database is
// used; without any home, a folder of the user's own in the temporary
// folder ("kelvaro-video-converter-UID").
std::string UserConfigFolder();

// $XDG_DATA_HOME (default ~/.local/share) + the product's subfolder. Not
// created here.
std::string UserDataFolder();

// programFolder when it exists and can be written to; otherwise the per-user
// data folder, created when missing, and fellBack is set. An installed
// program cannot write beside itself, so its log, statistics and update
// files go there. A program folder under /usr belongs to the system's
// package manager: it is never written to, even by a user who could (root),
// so removing the package leaves nothing behind.
std::string WritableFolder(const std::string& programFolder, bool& fellBack);

// Makes `folder` (and its missing parents) when it is missing, the last
// part with mode 0700, and checks that it is a folder of the user's own that
// not every user may write into: a folder another user owns or may write
// could hold a link they planted. Returns an empty text, or why the folder cannot
// hold the program's files.
std::string MakeOwnFolder(const std::string& folder);

} // namespace platform
