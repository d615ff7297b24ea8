#pragma once

namespace platform {

// The local time zone's standard offset from UTC, in days, positive east of
// Greenwich (UTC+01:00 gives 1/24). Daylight saving time is left out: the
// offset is the one the zone's current rules give outside daylight saving.
// Reads TZ afresh on every call.
double StandardTimeZoneBiasDays();

} // namespace platform
