/*
 * Checks app::RowStatus, which turns a task's state, the run's state and, for an ended task, its
 * outcome into a row state and a text. It also checks app::RejectedFilesMessage, which lists the
 * files an add refused. The row cases come from a table: each one builds a TTaskStatus and
 * compares both result fields.
 */
#include "app/row_status.h"

#include <gtest/gtest.h>

namespace {

using app::TRowState;
using app::TRunState;
using app::TTaskState;
using converter::TTaskEnd;

// A waiting task reads Queued whether the run is idle or running. A running task reads Paused
// while the run is paused. tsNotStarted shares rsQueued but says "Not started".
TEST(RowStatus, SaysHowEachFileStandsOrEnded) {
  const struct {
    TTaskState task;
    TRunState run;
    TTaskEnd end;
    const char* reason;
    const char* output;
    TRowState state;
    const char* text;
  } cases[] = {
      {TTaskState::tsWaiting, TRunState::rsIdle, TTaskEnd::teNotStarted, "", "",
       TRowState::rsQueued, "Queued"},
      {TTaskState::tsWaiting, TRunState::rsRunning, TTaskEnd::teNotStarted, "", "",
       TRowState::rsQueued, "Queued"},
      {TTaskState::tsRunning, TRunState::rsRunning, TTaskEnd::teNotStarted, "", "",
       TRowState::rsConverting, "Converting"},
      {TTaskState::tsRunning, TRunState::rsPaused, TTaskEnd::teNotStarted, "", "",
       TRowState::rsPaused, "Paused"},
      {TTaskState::tsFinished, TRunState::rsIdle, TTaskEnd::teConverted, "", "/out/a(new).avi",
       TRowState::rsConverted, "Converted"},
      {TTaskState::tsStopped, TRunState::rsIdle, TTaskEnd::teStopped, "", "/out/a(new).avi",
       TRowState::rsStopped, "Stopped (partial file kept)"},
      {TTaskState::tsStopped, TRunState::rsIdle, TTaskEnd::teStopped, "", "", TRowState::rsStopped,
       "Stopped"},
      {TTaskState::tsFailed, TRunState::rsIdle, TTaskEnd::teFailed,
       "Invalid data found when processing input", "", TRowState::rsFailed,
       "Failed: Invalid data found when processing input"},
      {TTaskState::tsFailed, TRunState::rsIdle, TTaskEnd::teFailed, "", "", TRowState::rsFailed,
       "Failed: The conversion did not finish."},
      {TTaskState::tsNotStarted, TRunState::rsIdle, TTaskEnd::teNotStarted, "", "",
       TRowState::rsQueued, "Not started"},
  };
  for (const auto& c : cases) {
    app::TTaskStatus task;
    task.State = c.task;
    // Only ended tasks get an Outcome, so the waiting and running cases call RowStatus with no
    // outcome set.
    if (c.task != TTaskState::tsWaiting && c.task != TTaskState::tsRunning) {
      // The two stopped cases differ only in the output name: a non-empty one adds "(partial file
      // kept)". An empty failure reason falls back to a fixed sentence.
      task.Outcome = converter::TTaskOutcome{0, c.end, c.reason, c.output, 0};
    }
    const app::TRowStatus status = app::RowStatus(task, c.run);
    // The expected text is streamed so that a failed state comparison names its case.
    EXPECT_EQ(status.State, c.state) << c.text;
    EXPECT_EQ(status.Text, c.text);
  }
}

TEST(RowStatus, NamesEveryFileAnAddCouldNotTake) {
  // An empty list gives an empty string. One file opens with "This file", and several open with
  // their count. Each line is the file's base name and its reason, ended by CRLF.
  EXPECT_EQ(app::RejectedFilesMessage({}), "");
  EXPECT_EQ(app::RejectedFilesMessage({{"/home/a/notes.txt", "Invalid data found"}}),
            "This file could not be added:\r\nnotes.txt: Invalid data found\r\n");
  EXPECT_EQ(app::RejectedFilesMessage({{"/a/x.mp4", "Permission denied"}, {"/b/y.avi", "gone"}}),
            "2 files could not be added:\r\nx.mp4: Permission denied\r\ny.avi: gone\r\n");
}

} // namespace
