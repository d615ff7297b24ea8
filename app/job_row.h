// A row of the job list and what a view reads of it, as numbers with their
// units: the task's files, its input's length and size, where its run
// stands and its figures as the engine reported them. Row i belongs to task
// i of the converter. Each view makes its own texts from them (the
// desktop's row texts: ui/job_row_texts.h).
#pragma once

#include "converter/av_converter.h"
#include "converter/task_outcome.h"

#include <cstdint>
#include <optional>
#include <string>

namespace app {

struct JobRow {
  std::string InputFileName;    // as it was given to Add
  int64_t InputDurationUs = -1; // the container's length; negative: unknown
  int64_t InputSizeBytes = 0;
  // The output's path: the name the result really took once its run ended
  // (the next free one when a file took its own meanwhile).
  std::string OutputFileName;
  bool Checked = false;

  bool operator==(const JobRow&) const = default;
};

enum class TRunState { rsIdle, rsRunning, rsPaused };

// Where the task of a row stands in the current (or the last) run.
// tsNotStarted: a stop kept it from its turn.
enum class TTaskState { tsWaiting, tsRunning, tsFinished, tsFailed, tsStopped, tsNotStarted };

// A task's state and figures.
struct TTaskStatus {
  TTaskState State = TTaskState::tsWaiting;
  // Once it ended: how, as the converter told it (the reason of a failure,
  // the output left in place and its size).
  std::optional<converter::TTaskOutcome> Outcome;
  // The last progress report as the engine made it; its defaults before the
  // first.
  bool Reported = false;
  converter::TProgressRecord Progress;
  // Of the expected length, truncated, with 99 taken as 100 (the last report
  // of a file often falls just short); -1 until a report gave one.
  int Percent = -1;
  int FPS = 0; // the last report's frames per second above 0
  // What the output is expected to reach: the report's figure, the input's
  // length before the first report; 0 unknown.
  int64_t ExpectedLengthMs = 0;

  bool operator==(const TTaskStatus&) const = default;
};

// What a view of the job list reads, one row at a time, when it needs it:
// a list of 10,000 files is never copied to be shown.
class TJobRows {
public:
  virtual ~TJobRows() = default;

  virtual int RowCount() const = 0;
  // A copy of the row; an empty row for an index not in the list.
  virtual JobRow Row(int index) const = 0;
  // The row's task (main thread).
  virtual TTaskStatus TaskStatus(int index) const = 0;
  virtual TRunState RunState() const = 0;
  // The user ticked or cleared a row's mark (display only).
  virtual void SetRowChecked(int index, bool checked) = 0;
};

} // namespace app
