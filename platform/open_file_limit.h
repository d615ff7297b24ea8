// The number of files the process may hold open. A long job list and the
// libraries' own files need more than the usual soft limit of 1,024, and the
// system lets a process raise it up to its hard limit without privileges.
#pragma once

#include <cstdint>

namespace platform {

// Raises the soft limit of open descriptors to the hard limit; returns the
// soft limit in force afterwards (unchanged when the system refused).
uint64_t RaiseOpenFileLimit();

} // namespace platform
