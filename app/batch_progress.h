// TBatchProgress: the status line under the job list. While a run goes on it
// tells how far the whole batch has come by length: the media time
// converted over the batch's total length (a 90 s file at 40 % weighs more
// than a finished 1 s one), and estimates the time left from the rate
// observed so far, pauses left out; paused, it says so; idle, it is empty.
// A file of unknown length counts by its own percentage, weighed as the
// mean of the known lengths.
//
// It follows the run state as the window sees it change and is asked for
// its text at any moment; times are given by the caller.
#pragma once

#include "app/job_row.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace app {

// One file of the batch, as far as the batch's figures need it.
struct TBatchItem {
  int64_t LengthMs = 0; // what it will make, 0 unknown
  int64_t DoneMs = 0;   // converted so far
  int Percent = -1;     // its own figure, -1 none yet
  bool Ended = false;   // converted, failed or stopped: nothing left to do
};

// A task's figures as a batch item.
TBatchItem BatchItemOf(const TTaskStatus& status);

// The sums over a batch's items that its figures come from. A front end
// that learns which files changed keeps them up to date one item at a
// time (taking out what an item was, adding what it is), so a batch of
// any length costs the same at each change.
struct TBatchTotals {
  int64_t KnownLengthMs = 0; // of the items of known length
  int KnownCount = 0;
  int64_t KnownDoneMs = 0;
  int UnknownCount = 0;
  int64_t UnknownPercents = 0; // the items of unknown length: their percentages, 100 once ended

  void Add(const TBatchItem& item) { Count(item, 1); }
  void Remove(const TBatchItem& item) { Count(item, -1); }
  static TBatchTotals Of(const std::vector<TBatchItem>& items);

private:
  void Count(const TBatchItem& item, int sign);
};

class TBatchProgress {
public:
  using TClock = std::chrono::steady_clock;

  // The model's rows as batch items (main thread).
  static std::vector<TBatchItem> Items(const TJobRows& model);

  // The run state is now `state` (called whenever it may have changed):
  // idle to running starts a run's clock, a pause stops it, a resume goes on.
  void Observe(TRunState state, TClock::time_point now);
  std::string StatusText(const std::vector<TBatchItem>& items, TClock::time_point now) const;
  std::string StatusText(const TBatchTotals& totals, TClock::time_point now) const;

  // "45 s", "3 min 05 s", "1 h 12 min".
  static std::string DurationText(std::chrono::seconds duration);

private:
  TClock::duration Converting(TClock::time_point now) const;

  TRunState State = TRunState::rsIdle;
  TClock::duration Before{};       // converting time up to the last pause
  TClock::time_point RunningSince; // while running
};

} // namespace app
