// The first picture of a file's first video stream, decoded, for tests that
// look at what a conversion put into the pictures (colours, turning).
#pragma once

#include "medialib/owners.h"

#include <string>

namespace testsupport {

// Throws std::runtime_error when the file has no video stream or none of
// its pictures decodes.
medialib::TFramePtr DecodeFirstPicture(const std::string& path);

} // namespace testsupport
