#pragma once

namespace platform {

// Priorities of worker threads, from the lowest. On Linux: tpIdle is the
// scheduler's idle policy (runs only when nothing else wants the processor),
// tpLowest and tpLower are the normal policy 15 and 5 nice steps below the
// program's own (at most 19), tpNormal is the normal policy at the program's
// own nice value (0 unless it was started with `nice`).
enum class TConvertPriority { tpIdle = 0, tpLowest = 1, tpLower = 2, tpNormal = 3 };

// Applies a priority to the calling thread. A thread inherits the policy and
// nice value of the thread that created it, and only a privileged process may
// raise them again; so going up (to tpNormal from a lowered thread, or out of
// tpIdle) can be refused. Returns false when the system refused (the thread
// then keeps its current priority).
bool ApplyThreadPriority(TConvertPriority priority);

// Lowers the calling thread by `niceSteps` nice values (to 19 at most), so
// that other threads of the program that want a core get it first; a thread
// under the idle policy is left as it is. For a thread that ends soon after:
// only a privileged process may raise it again. Returns false when the
// system refused.
bool LowerCallingThread(int niceSteps);

} // namespace platform
