/*
 * Checks width and height against the int range first, so the library's size check only sees
 * values it can take.
 */
#include "engine/picture_size.h"

#include "medialib/ff.h"

#include <climits>

namespace engine {

bool LibrariesTakePictureSize(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX &&
         ff::av_image_check_size(static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                 nullptr) >= 0;
}

} // namespace engine
