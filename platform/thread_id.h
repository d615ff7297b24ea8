#pragma once

#include <cstdint>

namespace platform {

// The system's id of the calling thread (non-zero).
uint32_t CurrentThreadId();

} // namespace platform
