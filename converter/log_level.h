// How much a converter logs: the converter's own scale, one more than the
// media library's level of the same meaning (-1 quiet .. 2 debug).
#pragma once

#include <cstdint>

namespace converter {

enum class TLogLevel : int32_t { llQuiet = 0, llError = 1, llInfo = 2, llDebug = 3, llAll = 4 };

} // namespace converter
