#include "bench/others_load.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace bench {

namespace {

namespace fs = std::filesystem;

// procs_running of /proc/stat: threads running or waiting for a core,
// this sampler's own included. -1 when unreadable.
int ThreadsWantingACore() {
  std::ifstream stat("/proc/stat");
  std::string key;
  int count = 0;
  while (stat >> key) {
    if (key == "procs_running" && stat >> count)
      return count;
    stat.ignore(1 << 20, '\n');
  }
  return -1;
}

// Whether a thread's state (the field after the parenthesised name of
// /proc/PID/task/TID/stat) is R.
bool Running(const fs::path& statFile) {
  std::ifstream stat(statFile);
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'R';
}

// Running threads of the process `pid` and, through each thread's list of
// children, of its descendants.
int OwnRunning(pid_t pid) {
  int running = 0;
  std::error_code error;
  for (const fs::directory_entry& task :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    if (Running(task.path() / "stat"))
      ++running;
    std::ifstream children(task.path() / "children");
    pid_t child = 0;
    while (children >> child)
      running += OwnRunning(child);
  }
  return running;
}

class TSampler {
public:
  TSampler()
      : Thread([this](std::stop_token stop) {
          while (!stop.stop_requested()) {
            Sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
          }
        }) {}

  double TakeMean() {
    bool empty;
    {
      std::lock_guard guard(Lock);
      empty = Samples == 0;
    }
    if (empty)
      Sample(); // a stretch shorter than the sampling period: one sample now
    std::lock_guard guard(Lock);
    const double mean = Samples > 0 ? std::max(0.0, Sum / Samples) : -1;
    Sum = 0;
    Samples = 0;
    return mean;
  }

private:
  void Sample() {
    const int all = ThreadsWantingACore();
    if (all < 0)
      return;
    // Not clamped here: the two counts are taken a moment apart, and a
    // clamp of each sample would only ever round the noise upwards.
    const int others = all - OwnRunning(getpid());
    std::lock_guard guard(Lock);
    Sum += others;
    ++Samples;
  }

  std::mutex Lock;
  double Sum = 0;
  long Samples = 0;
  std::jthread Thread; // last: it samples into the members above
};

TSampler& Sampler() {
  static TSampler sampler;
  return sampler;
}

// Sampling starts with the program, so that the first mark covers the
// first measurement. (A child forked to be measured has no sampler thread
// and ends with _Exit, never running this object's destructor.)
[[maybe_unused]] const bool kSampling = (Sampler(), true);

} // namespace

double OthersLoadSinceLastMark() {
  return Sampler().TakeMean();
}

double LoadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  double load = -1;
  loadavg >> load;
  return load;
}

std::string LoadMark() {
  const double others = OthersLoadSinceLastMark();
  const double average = LoadAverage();
  const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
  char text[160];
  if (others < 0) {
    std::snprintf(text, sizeof text, "[others' load unknown; load average %.2f]", average);
    return text;
  }
  std::snprintf(text, sizeof text, "[others' load %.2f on %ld core%s; load average %.2f%s]", others,
                cores, cores == 1 ? "" : "s", average,
                others > kTrustedLoadPerCore * static_cast<double>(cores)
                    ? ": LOADED, not a figure to compare"
                    : "");
  return text;
}

} // namespace bench
