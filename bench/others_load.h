// How busy other programs keep the machine while a benchmark runs. The
// load average cannot say: it counts the benchmark's own threads (a
// conversion keeping both cores busy reads as a load of 2 on its own), and
// it trails the last minutes. Instead a thread samples, five times a
// second, how many threads on the machine want a core (/proc/stat's
// procs_running) less those of this process and its children, and
// averages that over each stretch between two marks.
#pragma once

#include <string>

namespace bench {

// Figures are trusted when other programs keep at most half a core busy
// per core; above that, their work is in them.
inline constexpr double kTrustedLoadPerCore = 0.5;

// The mean number of other programs' threads that wanted a core since the
// previous call (the first: since the program started), starting the
// next stretch; -1 when /proc cannot tell.
double OthersLoadSinceLastMark();

// The 1-minute load average, for reference (-1 when unknown).
double LoadAverage();

// Printed beside every figure, for the stretch since the previous mark:
// "[others' load 0.02 on 2 cores; load average 1.93]", or with others'
// load above the trusted share, "[others' load 1.40 on 2 cores; load
// average 3.10: LOADED, not a figure to compare]".
std::string LoadMark();

} // namespace bench
