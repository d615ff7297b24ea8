#include "app/batch_progress.h"

#include <gtest/gtest.h>

namespace {

using app::TBatchProgress;
using app::TRunState;
using namespace std::chrono_literals;

using app::TBatchItem;

TEST(BatchProgress, CountsTheBatchByLengthAndEstimatesFromTheRate) {
  const auto t0 = TBatchProgress::TClock::time_point{};
  TBatchProgress progress;
  const std::vector<TBatchItem> oneDoneOneAt40 = {{1000, 1000, 100, true},
                                                  {30000, 12000, 40, false}};
  EXPECT_EQ(progress.StatusText(oneDoneOneAt40, t0), ""); // idle

  progress.Observe(TRunState::rsRunning, t0);
  EXPECT_EQ(progress.StatusText({{1000, 0, -1, false}, {30000, 0, -1, false}}, t0 + 1s),
            "Converting: 0% of the batch, estimating the time left");
  // 13 s of 31 s: 41 %, not the 70 % of the files' mean; 13 s converted in
  // 10 s leaves 18 s of media at 1.3 per second.
  EXPECT_EQ(progress.StatusText(oneDoneOneAt40, t0 + 1s),
            "Converting: 41% of the batch, estimating the time left");
  EXPECT_EQ(progress.StatusText(oneDoneOneAt40, t0 + 10s),
            "Converting: 41% of the batch, about 13 s left");

  // A pause of ten minutes counts for nothing.
  progress.Observe(TRunState::rsPaused, t0 + 10s);
  EXPECT_EQ(progress.StatusText(oneDoneOneAt40, t0 + 300s), "Paused at 41% of the batch");
  progress.Observe(TRunState::rsRunning, t0 + 610s);
  EXPECT_EQ(progress.StatusText({{1000, 1000, 100, true}, {30000, 21000, 70, false}}, t0 + 620s),
            "Converting: 70% of the batch, about 8 s left");

  // A failed or stopped file has nothing left to do; a file of unknown
  // length counts by its own percentage, weighed as the known ones.
  EXPECT_EQ(progress.StatusText({{60000, 6000, 10, true}, {0, 0, 50, false}}, t0 + 620s),
            "Converting: 75% of the batch, about 6 s left");

  // The end of the run; the next one starts its clock afresh.
  progress.Observe(TRunState::rsIdle, t0 + 700s);
  EXPECT_EQ(progress.StatusText(oneDoneOneAt40, t0 + 700s), "");
  progress.Observe(TRunState::rsRunning, t0 + 800s);
  EXPECT_EQ(progress.StatusText({{100000, 10000, 10, false}}, t0 + 810s),
            "Converting: 10% of the batch, about 1 min 30 s left");
}

// A front end that keeps the sums up to date one file at a time (what it
// was out, what it is in) tells what the whole list tells.
TEST(BatchProgress, TotalsKeptFileByFileTellWhatTheItemsTell) {
  const auto t0 = TBatchProgress::TClock::time_point{};
  TBatchProgress progress;
  progress.Observe(TRunState::rsRunning, t0);
  std::vector<TBatchItem> items = {{1000, 0, -1, false}, {30000, 0, -1, false}, {0, 0, -1, false}};
  app::TBatchTotals totals = app::TBatchTotals::Of(items);
  const std::vector<TBatchItem> changes = {
      {1000, 600, 60, false}, {1000, 1000, 100, true}, {30000, 12000, 40, false},
      {0, 0, 50, false},      {30000, 45000, 99, false}, {0, 0, 70, true}};
  const int changed[] = {0, 0, 1, 2, 1, 2};
  for (std::size_t i = 0; i < changes.size(); ++i) {
    TBatchItem& item = items[static_cast<std::size_t>(changed[i])];
    totals.Remove(item);
    item = changes[i];
    totals.Add(item);
    EXPECT_EQ(progress.StatusText(totals, t0 + 10s), progress.StatusText(items, t0 + 10s))
        << "change " << i;
  }
  EXPECT_EQ(progress.StatusText(totals, t0 + 10s), "Converting: 100% of the batch, about 0 s left");
  EXPECT_EQ(progress.StatusText(app::TBatchTotals{}, t0 + 10s), "");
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
