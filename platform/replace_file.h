// Putting a finished file of the program's own in place: the bytes go into
// a new file beside the one the name leads to, are flushed to disk, and the
// new file is renamed over the old one, whose folder is flushed too. A
// reader never sees half a file, a crash or a power cut leaves the earlier
// file or the whole new one, and a symbolic link keeps pointing at its
// target, which gets the new bytes.
//
// A name that is, or leads to, anything but a regular file (a device, a
// pipe, a folder) is refused: writing a log must never turn a device node
// into a text file.
#pragma once

#include <string>

namespace platform {

// Flushes a file's folder, so that a rename or a new name in it survives a
// power cut. False with errno set when the folder cannot be flushed.
bool SyncFolderOf(const std::string& path);

// Replaces the file `path` leads to with `bytes`. Returns an empty text, or
// what went wrong with which file ("Could not write the log file '…': …").
// `what` names the file in messages ("the log file").
std::string ReplaceFileContents(const std::string& path, const std::string& bytes,
                                const std::string& what);

} // namespace platform
