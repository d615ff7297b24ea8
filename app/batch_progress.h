// TBatchProgress: the status line under the job list. While a run goes on it
// tells how far the whole batch has come (the mean of the files' progress)
// and estimates the time left from the time the run has been converting so
// far, pauses left out; paused, it says so; idle, it is empty.
//
// It follows the run state as the window sees it change and is asked for
// its text at any moment; times are given by the caller.
#pragma once

#include "app/job_row.h"
#include "app/main_window_model.h"

#include <chrono>
#include <string>
#include <vector>

namespace app {

class TBatchProgress {
public:
  using TClock = std::chrono::steady_clock;

  // The run state is now `state` (called whenever it may have changed):
  // idle to running starts a run's clock, a pause stops it, a resume goes on.
  void Observe(TRunState state, TClock::time_point now);
  std::string StatusText(const std::vector<JobRow>& rows, TClock::time_point now) const;

  // "45 s", "3 min 05 s", "1 h 12 min".
  static std::string DurationText(std::chrono::seconds duration);

private:
  TClock::duration Converting(TClock::time_point now) const;

  TRunState State = TRunState::rsIdle;
  TClock::duration Before{};       // converting time up to the last pause
  TClock::time_point RunningSince; // while running
};

} // namespace app
