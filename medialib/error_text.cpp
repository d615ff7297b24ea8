#include "medialib/error_text.h"

#include "medialib/av_headers.h"

#include <cstring>

namespace medialib {

std::string LibraryErrorText(int code, const std::string& name) {
  switch (code) {
  case AVERROR_INVALIDDATA:
  case AVERROR_DEMUXER_NOT_FOUND:
    return name + ": Unknown format";
  case AVERROR(EDOM):
    return name + ": Incorrect image filename syntax.\r\n"
                  "Use '%d' to specify the image number:\r\n"
                  "  for img1.jpg, img2.jpg, ..., use 'img%d.jpg';\r\n"
                  "  for img001.jpg, img002.jpg, ..., use 'img%03d.jpg'.";
  case AVERROR(EINVAL):
    return name + ": Error while parsing header";
  case AVERROR(ENOMEM):
    return name + ": memory allocation error occurred";
  case AVERROR(EIO):
  case AVERROR_EOF:
    return name + ": I/O error occurred\r\nUsually that means that input file is truncated "
                  "and/or corrupted.";
  case AVERROR(ENOENT):
    return name + ": no such file or directory";
  // A full disk is the usual write error; "Error while opening file" would
  // send the user looking for the wrong fault.
  case AVERROR(ENOSPC):
    return name + ": no space left on device";
  default:
    // A system error (permission denied, a name too long) says which.
    if (code < 0 && code > -4096) {
      char reason[256] = {};
      const char* text = strerror_r(-code, reason, sizeof reason);
      if (text && std::strncmp(text, "Unknown error", 13) != 0)
        return name + ": Error while opening file: " + text;
    }
    return name + ": Error while opening file";
  }
}

} // namespace medialib
