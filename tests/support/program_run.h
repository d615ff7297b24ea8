// A program of ours run as a process by a test: its standard output and
// error read through pipes while it runs, extra environment variables, a
// signal sent to it, and its exit status.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

class TProgramRun {
public:
  // Starts `program` with `arguments`; `environment` is added to (or
  // replaces values of) the test's own. Throws std::runtime_error when it
  // cannot be started.
  TProgramRun(const std::string& program, const std::vector<std::string>& arguments,
              const std::map<std::string, std::string>& environment = {});
  // Kills a program that is still running.
  ~TProgramRun();
  TProgramRun(const TProgramRun&) = delete;
  TProgramRun& operator=(const TProgramRun&) = delete;

  // Reads until standard output holds `text` (true) or the program closed
  // it, or a minute passed without a byte (false).
  bool WaitForOut(const std::string& text);
  void Signal(int signalNumber);
  // Reads both streams to their end and waits for the program; its exit
  // status, or -1 when a signal ended it.
  int Finish();

  std::string Out, Err;

private:
  // Reads what either stream has; false when both are closed or nothing
  // came for a minute.
  bool ReadSome();

  pid_t Pid = -1;
  int OutRead = -1, ErrRead = -1;
};

} // namespace testsupport
