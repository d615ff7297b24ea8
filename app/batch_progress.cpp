#include "app/batch_progress.h"

#include <cstdio>

namespace app {

namespace {

// Below this the rate says too little to estimate from.
constexpr auto kLeastForEstimate = std::chrono::seconds(2);
constexpr int kLeastPercentForEstimate = 1;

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

std::string TBatchProgress::StatusText(const std::vector<JobRow>& rows,
                                       TClock::time_point now) const {
  if (State == TRunState::rsIdle || rows.empty()) {
    return {};
  }
  int64_t sum = 0;
  for (const JobRow& row : rows) {
    sum += row.Percent > 0 ? row.Percent : 0;
  }
  const int percent = static_cast<int>(sum / static_cast<int64_t>(rows.size()));
  const std::string done = std::to_string(percent) + "% of the batch";
  if (State == TRunState::rsPaused) {
    return "Paused at " + done;
  }
  const auto converting = Converting(now);
  if (percent < kLeastPercentForEstimate || converting < kLeastForEstimate) {
    return "Converting: " + done + ", estimating the time left";
  }
  const auto left =
      std::chrono::duration_cast<std::chrono::seconds>(converting) * (100 - percent) / percent;
  return "Converting: " + done + ", about " + DurationText(left) + " left";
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
