// A job list for the table's tests that makes each row when it is read and
// counts what is read. Row i is "/in/clip<i>.mp4", i seconds long, 1.5 MB,
// to "/out/clip<i>(new).avi"; row 5000's task converts at 57%. A test
// gives other rows and tasks.
#pragma once

#include "app/job_row.h"

#include <map>
#include <string>

namespace uitest {

class TCountingRows final : public app::TJobRows {
public:
  int RowCount() const override { return Count; }
  app::JobRow Row(int index) const override {
    ++RowReads[index];
    if (const auto given = Rows.find(index); given != Rows.end()) {
      return given->second;
    }
    app::JobRow row;
    row.InputFileName = "/in/clip" + std::to_string(index) + ".mp4";
    row.InputDurationUs = int64_t{index} * 1000000;
    row.InputSizeBytes = 1572864;
    row.OutputFileName = "/out/clip" + std::to_string(index) + "(new).avi";
    return row;
  }
  app::TTaskStatus TaskStatus(int index) const override {
    ++StatusReads[index];
    if (const auto given = Statuses.find(index); given != Statuses.end()) {
      return given->second;
    }
    app::TTaskStatus status;
    if (index == 5000) {
      status.State = app::TTaskState::tsRunning;
      status.Reported = true;
      status.Percent = 57;
    }
    return status;
  }
  app::TRunState RunState() const override { return app::TRunState::rsRunning; }
  void SetRowChecked(int index, bool checked) override {
    app::JobRow row = Row(index);
    row.Checked = checked;
    Rows[index] = row;
  }

  int RowsRead() const {
    int reads = 0;
    for (const auto& [index, count] : RowReads)
      reads += count;
    return reads;
  }
  void ForgetReads() {
    RowReads.clear();
    StatusReads.clear();
  }

  int Count = 10000;
  mutable std::map<int, int> RowReads;      // by row: how often it was read
  mutable std::map<int, int> StatusReads;   // likewise for its task
  std::map<int, app::JobRow> Rows;          // rows other than the usual
  std::map<int, app::TTaskStatus> Statuses; // tasks other than the usual
};

} // namespace uitest
