#include "app/batch_progress.h"

#include <gtest/gtest.h>

namespace {

using app::TBatchProgress;
using app::TRunState;
using namespace std::chrono_literals;

std::vector<app::JobRow> Rows(std::initializer_list<int> percents) {
  std::vector<app::JobRow> rows;
  for (const int percent : percents) {
    rows.emplace_back().Percent = percent;
  }
  return rows;
}

TEST(BatchProgress, EstimatesTheTimeLeftFromTheConvertingTime) {
  const auto t0 = TBatchProgress::TClock::time_point{};
  TBatchProgress progress;
  EXPECT_EQ(progress.StatusText(Rows({50}), t0), "");

  progress.Observe(TRunState::rsRunning, t0);
  EXPECT_EQ(progress.StatusText(Rows({-1, -1}), t0 + 1s),
            "Converting: 0% of the batch, estimating the time left");
  EXPECT_EQ(progress.StatusText(Rows({100, 0}), t0 + 1s),
            "Converting: 50% of the batch, estimating the time left");
  // Half the batch in 60 s: 60 s to go.
  EXPECT_EQ(progress.StatusText(Rows({100, 0}), t0 + 60s),
            "Converting: 50% of the batch, about 1 min 00 s left");

  // A pause of ten minutes counts for nothing.
  progress.Observe(TRunState::rsPaused, t0 + 60s);
  EXPECT_EQ(progress.StatusText(Rows({100, 0}), t0 + 300s), "Paused at 50% of the batch");
  progress.Observe(TRunState::rsRunning, t0 + 660s);
  EXPECT_EQ(progress.StatusText(Rows({100, 50}), t0 + 690s),
            "Converting: 75% of the batch, about 30 s left");

  // The end of the run; the next one starts its clock afresh.
  progress.Observe(TRunState::rsIdle, t0 + 700s);
  EXPECT_EQ(progress.StatusText(Rows({100, 100}), t0 + 700s), "");
  progress.Observe(TRunState::rsRunning, t0 + 800s);
  EXPECT_EQ(progress.StatusText(Rows({10}), t0 + 810s),
            "Converting: 10% of the batch, about 1 min 30 s left");
}

TEST(BatchProgress, DurationTexts) {
  const struct {
    long long seconds;
    const char* text;
  } cases[] = {{0, "0 s"},          {59, "59 s"},        {60, "1 min 00 s"}, {3599, "59 min 59 s"},
               {3600, "1 h 0 min"}, {7384, "2 h 3 min"}, {-5, "0 s"}};
  for (const auto& c : cases) {
    EXPECT_EQ(TBatchProgress::DurationText(std::chrono::seconds(c.seconds)), c.text) << c.seconds;
  }
}

} // namespace
