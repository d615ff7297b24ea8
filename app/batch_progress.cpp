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

TBatchProgress::TClock::duration TBatchProgress::Converting(TClock::time_point now) const {
  return State == TRunState::rsRunning ? Before + (now - RunningSince) : Before;
}

std::vector<TBatchItem> TBatchProgress::Items(const TJobRows& model) {
  std::vector<TBatchItem> items;
  const int count = model.RowCount();
  for (int index = 0; index < count; ++index) {
    const TTaskStatus status = model.TaskStatus(index);
    TBatchItem& item = items.emplace_back();
    item.LengthMs = status.ExpectedLengthMs;
    item.DoneMs = status.Progress.ConvertedMs;
    item.Percent = status.Percent;
    item.Ended = status.State == TTaskState::tsFinished || status.State == TTaskState::tsFailed ||
                 status.State == TTaskState::tsStopped;
  }
  return items;
}

std::string TBatchProgress::StatusText(const std::vector<TBatchItem>& items,
                                       TClock::time_point now) const {
  if (State == TRunState::rsIdle || items.empty()) {
    return {};
  }
  int64_t known = 0;
  int knownCount = 0;
  for (const TBatchItem& item : items) {
    if (item.LengthMs > 0) {
      known += item.LengthMs;
      ++knownCount;
    }
  }
  const int64_t unknownWeight = knownCount > 0 ? known / knownCount : 1000;
  int64_t total = 0;
  int64_t done = 0;
  for (const TBatchItem& item : items) {
    const int64_t length = item.LengthMs > 0 ? item.LengthMs : unknownWeight;
    total += length;
    if (item.Ended) {
      done += length;
    } else if (item.LengthMs > 0) {
      done += std::clamp<int64_t>(item.DoneMs, 0, length);
    } else {
      done += length * std::clamp(item.Percent, 0, 100) / 100;
    }
  }
  const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
  const std::string doneText = std::to_string(percent) + "% of the batch";
  if (State == TRunState::rsPaused) {
    return "Paused at " + doneText;
  }
  const auto converting = Converting(now);
  if (done <= 0 || converting < kLeastForEstimate) {
    return "Converting: " + doneText + ", estimating the time left";
  }
  // The rate seen so far, in media time per second of converting.
  const double mediaPerSecond =
      static_cast<double>(done) / std::chrono::duration<double>(converting).count();
  const auto left = std::chrono::seconds(static_cast<long long>((total - done) / mediaPerSecond));
  return "Converting: " + doneText + ", about " + DurationText(left) + " left";
}

std::string TBatchProgress::DurationText(std::chrono::seconds duration) {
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
