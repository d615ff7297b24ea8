#pragma once

namespace platform {

// Priorities of worker threads, from the lowest: the scheduler's idle policy,
// then two lowered nice levels, then the normal level.
enum class TConvertPriority { tpIdle = 0, tpLowest = 1, tpLower = 2, tpNormal = 3 };

// Applies a priority to the calling thread. Returns false when the system
// refused it (the thread then keeps running at its current priority).
bool ApplyThreadPriority(TConvertPriority priority);

} // namespace platform
