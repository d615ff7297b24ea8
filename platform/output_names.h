// The names the program gives the files it converts into: the input's name
// without its extension, "(new)" and the format's ending ("clip(new).avi"),
// then "(new1)", "(new2)"... while the name is taken.
#pragma once

#include <string>

namespace platform {

// The n-th name of the row: n = 0 gives "base(new)suffix", n > 0
// "base(newN)suffix".
std::string NumberedOutputName(const std::string& base, int n, const std::string& suffix);

// The name after `path` in its row ("d/clip(new).avi" gives
// "d/clip(new1).avi", "d/clip(new4)_dvd_pal.mpg" "d/clip(new5)_dvd_pal.mpg");
// a name outside any row gets one before its extension ("d/x.avi" gives
// "d/x(new1).avi").
std::string NextOutputName(const std::string& path);

// Whether a directory entry has the name (a dangling link included): a name
// that would replace something is taken.
bool OutputNameExists(const std::string& path);

} // namespace platform
