// Measuring a conversion in a child process, so that its CPU time and peak
// memory are its own. A child's peak as wait4 reports it includes what this
// process had resident when it forked, so compare figures of one program run
// (the same floor under each), not across programs.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace bench {

struct TFigures {
  double WallSeconds = 0, CpuSeconds = 0, PeakMb = 0;
  uintmax_t OutputBytes = 0;
};

// Runs `run` in a child process and measures it; `outPath` is the file it
// writes.
template <class Fn> TFigures Measure(Fn run, const std::string& outPath) {
  std::fflush(nullptr); // nothing buffered may be printed twice
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0)
    throw std::runtime_error("fork failed");
  if (child == 0) {
    try {
      run();
      std::_Exit(0);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "failed: %s\n", error.what());
      std::_Exit(1);
    }
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  TFigures f;
  f.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("a conversion failed");
  f.CpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec / 1e6;
  f.PeakMb = usage.ru_maxrss / 1024.0;
  f.OutputBytes = std::filesystem::file_size(outPath);
  return f;
}

// Keeps the better of two measurements by wall time (the machine's noise
// only ever adds).
inline void KeepBest(TFigures& best, const TFigures& f, bool first) {
  if (first || f.WallSeconds < best.WallSeconds)
    best = f;
}

} // namespace bench
