/*
 * Turns the run state and the rows' task figures into the status line's text. Observe accumulates
 * converting time across pauses. BatchItemOf and Items reduce each task to a TBatchItem, and
 * TBatchTotals sums the items so they can be updated one at a time. StatusText weighs the totals
 * by length and divides the media converted by the time spent converting to estimate the time
 * left.
 */
#include "app/batch_progress.h"

#include <algorithm>
#include <cstdio>

namespace app {

namespace {

// Below this the rate says too little to estimate from.
constexpr auto kLeastForEstimate = std::chrono::seconds(2);

} // namespace

void TBatchProgress::Observe(TRunState state, TClock::time_point now) {
  if (state == State) {
    return;
  }
  // Only a change of state counts. Leaving idle starts a fresh total, and leaving running banks
  // the stretch just run. Example: running 10 s, then a pause, then running 5 s gives Converting()
  // = 15 s.
  if (State == TRunState::rsIdle) {
    Before = {}; // a new run
  } else if (State == TRunState::rsRunning) {
    Before += now - RunningSince;
  }
  if (state == TRunState::rsRunning) {
    RunningSince = now;
  }
  State = state;
}

// While paused, only the banked time counts, so pauses never slow the estimated rate.
TBatchProgress::TClock::duration TBatchProgress::Converting(TClock::time_point now) const {
  return State == TRunState::rsRunning ? Before + (now - RunningSince) : Before;
}

TBatchItem BatchItemOf(const TTaskStatus& status) {
  TBatchItem item;
  item.LengthMs = status.ExpectedLengthMs;
  item.DoneMs = status.Progress.ConvertedMs;
  item.Percent = status.Percent;
  // A task that has not started is not ended, so it still adds its whole length to the work left.
  item.Ended = status.State == TTaskState::tsFinished || status.State == TTaskState::tsFailed ||
               status.State == TTaskState::tsStopped;
  return item;
}

void TBatchTotals::Count(const TBatchItem& item, int sign) {
  if (item.LengthMs > 0) {
    KnownLengthMs += sign * item.LengthMs;
    KnownCount += sign;
    // An ended item counts its full length even if its last report fell short. A running item's
    // DoneMs is clamped into 0..LengthMs. A Percent of -1 clamps to 0.
    KnownDoneMs += sign * (item.Ended ? item.LengthMs : std::clamp<int64_t>(item.DoneMs, 0, item.LengthMs));
  } else {
    UnknownCount += sign;
    UnknownPercents += sign * (item.Ended ? 100 : std::clamp(item.Percent, 0, 100));
  }
}

TBatchTotals TBatchTotals::Of(const std::vector<TBatchItem>& items) {
  TBatchTotals totals;
  for (const TBatchItem& item : items)
    totals.Add(item);
  return totals;
}

std::vector<TBatchItem> TBatchProgress::Items(const TJobRows& model) {
  std::vector<TBatchItem> items;
  const int count = model.RowCount();
  for (int index = 0; index < count; ++index)
    items.push_back(BatchItemOf(model.TaskStatus(index)));
  return items;
}

std::string TBatchProgress::StatusText(const std::vector<TBatchItem>& items,
                                       TClock::time_point now) const {
  return StatusText(TBatchTotals::Of(items), now);
}

std::string TBatchProgress::StatusText(const TBatchTotals& totals, TClock::time_point now) const {
  if (State == TRunState::rsIdle || totals.KnownCount + totals.UnknownCount <= 0) {
    return {};
  }
  // A file of unknown length weighs as the mean of the known ones.
  const int64_t unknownWeight =
      totals.KnownCount > 0 ? totals.KnownLengthMs / totals.KnownCount : 1000;
  // Example: known lengths 90000 and 10000 ms give a weight of 50000 ms. One unknown item at 40 %
  // gives a total of 150000 ms. With 55000 ms of known work done, done = 55000 + 20000 = 75000 ms,
  // which is 50 %.
  const int64_t total = totals.KnownLengthMs + unknownWeight * totals.UnknownCount;
  const int64_t done = totals.KnownDoneMs + unknownWeight * totals.UnknownPercents / 100;
  const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
  const std::string doneText = std::to_string(percent) + "% of the batch";
  if (State == TRunState::rsPaused) {
    return "Paused at " + doneText;
  }
  const auto converting = Converting(now);
  // No estimate until some media is done and at least 2 s of converting have passed, so an early
  // burst does not give a wild figure.
  if (done <= 0 || converting < kLeastForEstimate) {
    return "Converting: " + doneText + ", estimating the time left";
  }
  // The rate seen so far, in media time per second of converting.
  const double mediaPerSecond =
      static_cast<double>(done) / std::chrono::duration<double>(converting).count();
  // Continuing the example, 30 s of converting gives 2500 media ms per second, so the 75000 ms
  // left take 30 s.
  const auto left = std::chrono::seconds(static_cast<long long>((total - done) / mediaPerSecond));
  return "Converting: " + doneText + ", about " + DurationText(left) + " left";
}

std::string TBatchProgress::DurationText(std::chrono::seconds duration) {
  // A negative duration shows as 0 s. From an hour up, the seconds are dropped.
  const long long seconds = duration.count() < 0 ? 0 : duration.count();
  char text[48];
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%lld s", seconds);
  } else if (seconds < 3600) {
    std::snprintf(text, sizeof text, "%lld min %02lld s", seconds / 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld h %lld min", seconds / 3600, seconds % 3600 / 60);
  }
  return text;
}

} // namespace app
