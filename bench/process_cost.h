// What a program run as a child process costs: wall time, CPU time (user +
// system) and peak resident memory, as wait4 reports them.
//
// A child's peak memory includes what the parent had when the child was
// started (the child starts as a copy of it), so a benchmark that measures
// this way stays small: it never loads the media libraries itself. One that
// runs the engine in a forked child (MeasureInChild) has the libraries
// loaded under every figure alike: compare its figures with each other only.
#pragma once

#include "bench/others_load.h"

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct TCost {
  double WallSeconds = 0;
  double CpuSeconds = 0;
  double PeakMegabytes = 0;
};

// Runs the command (found on the PATH when it has no slash) to its end with
// its output and errors thrown away; throws std::runtime_error when it
// cannot be started or does not end with status 0.
TCost Measure(const std::vector<std::string>& command);

// Runs `work` in a forked child of this process to its end; throws
// std::runtime_error when it raises (its message goes to standard error).
TCost MeasureInChild(const std::function<void()>& work);

} // namespace bench
