#pragma once

#include <string>

namespace medialib {

// The message for a media-library error code about a file or operation
// `name`: "name: no such file or directory" and so on, keyed on the code's
// meaning; unknown codes give "name: Error while opening file".
std::string LibraryErrorText(int code, const std::string& name);

} // namespace medialib
