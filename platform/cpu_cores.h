#pragma once

namespace platform {

// The processor cores this process may run on (its affinity mask, which
// taskset and container limits narrow), at least 1.
int AvailableCores();

} // namespace platform
