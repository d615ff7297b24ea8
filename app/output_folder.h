// Whether a folder can take a batch's outputs, asked by really creating a
// file there (and removing it at once): permissions, a read-only or full
// disk, a folder that went away, an administrator's rights all answer the
// same way the conversion's own writes would.
#pragma once

#include <string>

namespace app {

// Empty when a file can be created in `folder`; otherwise why not, in the
// product's words, naming the folder.
std::string OutputFolderProblem(const std::string& folder);

} // namespace app
