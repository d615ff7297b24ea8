#include "platform/time_zone.h"

#include <algorithm>
#include <climits>
#include <ctime>

namespace platform {

// The zone's rules for this year are sampled in January and in July, one of
// which lies outside daylight saving in either hemisphere. Daylight saving
// moves clocks east, so the smaller of the two offsets is the standard one.
// This also holds for zones whose rules call the summer time standard and
// the winter time a negative saving (Europe/Dublin): their winter offset is
// the one other systems report as standard.
std::chrono::seconds StandardTimeZoneOffset() {
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  long offsetSeconds = LONG_MAX;
  for (const int month : {0, 6}) {
    std::tm probe{};
    probe.tm_year = today.tm_year;
    probe.tm_mon = month;
    probe.tm_mday = 1;
    probe.tm_hour = 12;
    probe.tm_isdst = -1;
    std::mktime(&probe);
    offsetSeconds = std::min(offsetSeconds, probe.tm_gmtoff);
  }
  return std::chrono::seconds(offsetSeconds);
}

} // namespace platform
