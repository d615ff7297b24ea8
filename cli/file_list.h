// The names of a list file given with --from-file: one name a line, for
// batches longer than the command line allows.
#pragma once

#include <string>
#include <vector>

namespace cli {

// Appends the names that `list` holds to `files`; "-" reads standard
// input. A name is the line's bytes as they are (spaces and bytes that are
// not UTF-8 kept); a CR before the line's end belongs to the line end of a
// list written with CR LF, not to the name; empty lines are skipped. The
// error, naming the list, when it cannot be read or holds a NUL byte
// (which no file name can); empty when the names were read.
std::string ReadFileList(const std::string& list, std::vector<std::string>& files);

} // namespace cli
