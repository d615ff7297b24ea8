#include "app/conversion_run.h"

#include <gtest/gtest.h>

namespace {

converter::TTaskOutcome EndOf(int index, converter::TTaskEnd end) {
  converter::TTaskOutcome outcome;
  outcome.Index = index;
  outcome.End = end;
  return outcome;
}

// Whether every task has ended, as the tasks end (once or told twice), go
// from the list, and start afresh in the next run while the converted
// ones keep their end.
TEST(ConversionRun, EveryTaskEndedFollowsEndsRemovalsAndNewRuns) {
  using converter::TTaskEnd;
  app::TConversionRun run;
  for (int i = 0; i < 4; ++i)
    run.Append();
  ASSERT_TRUE(run.BeginNew());
  EXPECT_FALSE(run.EveryEnded());
  ASSERT_TRUE(run.End(EndOf(0, TTaskEnd::teConverted)));
  ASSERT_TRUE(run.End(EndOf(1, TTaskEnd::teFailed)));
  ASSERT_TRUE(run.End(EndOf(1, TTaskEnd::teFailed))); // told twice, ended once
  ASSERT_TRUE(run.End(EndOf(2, TTaskEnd::teStopped)));
  EXPECT_FALSE(run.EveryEnded());
  EXPECT_FALSE(run.End(EndOf(4, TTaskEnd::teConverted))); // no such task
  EXPECT_FALSE(run.EveryEnded());
  run.Erase(3); // the one still waiting goes
  EXPECT_TRUE(run.EveryEnded());

  // The next run: only the converted task has ended before it begins.
  run.Append();
  ASSERT_TRUE(run.BeginNew());
  EXPECT_FALSE(run.EveryEnded());
  run.Erase(1);
  for (int index : {1, 2})
    ASSERT_TRUE(run.End(EndOf(index, TTaskEnd::teConverted)));
  EXPECT_TRUE(run.EveryEnded());
  run.Erase(0); // an ended one goes: the others have still all ended
  EXPECT_TRUE(run.EveryEnded());
  run.Append();
  EXPECT_FALSE(run.EveryEnded());
  run.Clear();
  EXPECT_TRUE(run.EveryEnded());
}

} // namespace
