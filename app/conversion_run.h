// TConversionRun: the run over the job list as the model keeps it. Whether
// one goes on (running or paused), whether the next Start resumes it, which
// run it is (so a late end of an earlier run is told apart), whether the
// list took part in one; and beside each row how its task stands: whether
// an event of it came, its last report's figures, its outcome once it
// ended. A converted task keeps its outcome across runs; the others start
// afresh with each run.
//
// Plain data with its rules, not safe to share: the model guards it with
// its state lock and keeps its tasks in step with the rows (task i beside
// row i).
#pragma once

#include "app/job_row.h"
#include "converter/av_converter.h"
#include "converter/task_outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

class TConversionRun {
public:
  TRunState State() const { return FState; }
  // 0: the next Start begins a new run; 3: it resumes.
  int StartTag() const { return FStartTag; }
  uint64_t Serial() const { return FSerial; }
  // Run `serial` is over: it was stopped, or a later one began.
  bool Over(uint64_t serial) const { return serial != FSerial || FState == TRunState::rsIdle; }
  // The list took part in a run.
  bool ListRun() const { return FListRun; }
  // After a run, Add starts a new list.
  bool NextAddReplacesList() const { return FCompletedCount > 1 || FListRun; }

  // A new run over the tasks that have not converted, which start afresh;
  // false, and no run, when every task has converted.
  bool BeginNew();
  void Resume();
  // False when no run was going on.
  bool Pause();
  void Stop();

  // ---- The tasks, beside the rows --------------------------------------------
  int Count() const { return static_cast<int>(Tasks.size()); }
  void Append() { Tasks.emplace_back(); }
  // The list's last task going takes the list out of its run.
  void Erase(int index);
  void Clear();

  // False for an index not in the list.
  bool Converted(int index) const;
  // The task has not begun in any run: never run, or a stop kept it from
  // its turn (true for an index not in the list).
  bool Waiting(int index) const;
  bool EveryConverted() const;
  bool EveryEnded() const;
  // How task `index` ended (nothing while it has not); the index is in the
  // list.
  const std::optional<converter::TTaskOutcome>& Outcome(int index) const {
    return Tasks[index].Outcome;
  }
  // The output of the first task that left one; empty with none.
  std::string FirstOutputFileName() const;

  // An event of the task came during a run: it has started.
  void MarkStarted(int index);
  // The task's progress report; false for an index not in the list.
  bool Report(int index, const converter::TProgressRecord& record);
  // The task's end; false for an index not in the list.
  bool End(const converter::TTaskOutcome& outcome);
  // The task's state and figures; tsRunning once an event of it came, its
  // end's state once it ended, else tsWaiting (the converter alone knows
  // whether it has just started). `inputLengthMs` stands in for the
  // expected length before the first report.
  TTaskStatus Status(int index, int64_t inputLengthMs) const;

  int CompletedCount() const { return FCompletedCount; }
  // The indices of the tasks that reached 100 percent, in that order.
  const std::vector<std::string>& CompletedKeys() const { return FCompletedKeys; }

private:
  struct TTask {
    bool Counted = false;                           // a report reached 100 percent
    bool Started = false;                           // an event of the task came
    std::optional<converter::TTaskOutcome> Outcome; // once it ended
    TTaskStatus Figures; // the last report's figures (State, Outcome, ExpectedLengthMs unused)
    bool Converted() const {
      return Outcome && Outcome->End == converter::TTaskEnd::teConverted;
    }
  };

  bool InList(int index) const { return index >= 0 && index < Count(); }
  void Count100Percent(TTask& task, int index);

  TRunState FState = TRunState::rsIdle;
  int FStartTag = 0;
  uint64_t FSerial = 0;
  bool FListRun = false;
  int FCompletedCount = 0;
  std::vector<std::string> FCompletedKeys;
  std::vector<TTask> Tasks;
  // The tasks with an outcome: each task's end asks whether every task has
  // ended, which a count answers at once in a list of any length.
  int FEndedCount = 0;
};

} // namespace app
