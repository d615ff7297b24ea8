#pragma once

#include <chrono>

namespace platform {

// The local time zone's standard offset from UTC, positive east of
// Greenwich (UTC+01:00 gives 3600 s). Daylight saving time is left out: the
// offset is the one the zone's current rules give outside daylight saving.
// Reads TZ afresh on every call.
std::chrono::seconds StandardTimeZoneOffset();

} // namespace platform
