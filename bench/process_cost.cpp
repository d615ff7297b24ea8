/*
 * Measures what a child process costs. Measure spawns a command with its standard output and error
 * sent to /dev/null, and MeasureInChild forks and runs a function in the copy. Both take the start
 * time just before the child begins and pass the pid to Collect, which reaps the child with wait4
 * and turns its rusage into wall seconds, CPU seconds and peak megabytes. A child that does not
 * exit with status 0 makes either one throw std::runtime_error.
 */
#include "bench/process_cost.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace bench {

namespace {

using TClock = std::chrono::steady_clock;

// Waits for the child and reads its cost; false when it did not end with
// status 0.
bool Collect(pid_t pid, TClock::time_point start, TCost& cost) {
  int status = 0;
  rusage usage{};
  // wait4 reaps this one child and fills `usage` with its own resource use. A child killed by a
  // signal fails WIFEXITED and counts as a failure.
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return false;
  cost.WallSeconds = std::chrono::duration<double>(TClock::now() - start).count();
  // Seconds and microseconds are summed separately: user 1.6 s plus system 0.5 s gives 1 + 0
  // seconds plus (600000 + 500000) / 1e6 = 1.1, so 2.1.
  cost.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  cost.PeakMegabytes = usage.ru_maxrss / 1024.0; // kilobytes on Linux
  return true;
}

} // namespace

TCost Measure(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command)
    argv.push_back(const_cast<char*>(word.c_str()));
  // posix_spawnp needs argv to end with a null pointer.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens happen in the child before the exec, so the parent's descriptors 1 and 2 are left
  // untouched.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = TClock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    throw std::runtime_error("could not start " + command[0]);
  TCost cost;
  if (!Collect(pid, start, cost))
    throw std::runtime_error(command[0] + " failed");
  return cost;
}

TCost MeasureInChild(const std::function<void()>& work) {
  std::fflush(nullptr); // nothing buffered may be written twice
  const auto start = TClock::now();
  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("could not start a child process");
  if (pid == 0) {
    try {
      work();
      // _Exit skips static destructors and the flushing of stdio, so nothing the child copied from
      // the parent is torn down or written a second time.
      std::_Exit(0);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      std::_Exit(1);
    }
  }
  TCost cost;
  if (!Collect(pid, start, cost))
    throw std::runtime_error("a measured run failed");
  return cost;
}

} // namespace bench
