// TJobListRows: the rows of the job list as the user sees and marks them:
// each file's row (row i belongs to task i of the converter), the
// select-all box that every new row's mark follows, and the rows the user
// selected. A list shown afresh (a row added or removed) has no selection.
//
// Plain data with its rules, not safe to share: the model guards it with
// its state lock.
#pragma once

#include "app/job_row.h"

#include <string>
#include <vector>

namespace app {

class TJobListRows {
public:
  int Count() const { return static_cast<int>(Rows.size()); }
  bool Empty() const { return Rows.empty(); }
  bool InList(int index) const { return index >= 0 && index < Count(); }
  // The row at an index in the list.
  const JobRow& operator[](int index) const { return Rows[index]; }
  const JobRow& Last() const { return Rows.back(); }
  const std::vector<JobRow>& All() const { return Rows; }

  // Its mark follows the select-all box.
  void Append(JobRow row);
  void Erase(int index);
  void Clear();
  // False for an index not in the list, or a row that had that name.
  bool SetOutputFileName(int index, const std::string& name);

  bool SelectAllChecked() const { return FSelectAll; }
  // The select-all box was set: every row's mark follows it.
  void SetSelectAll(bool checked);
  // False for an index not in the list.
  bool SetChecked(int index, bool checked);
  // Indices not in the list are left out.
  void Select(std::vector<int> indices);
  // The first selected row; -1 with none.
  int SelectedRow() const { return Selected.empty() ? -1 : Selected.front(); }
  // What a removal takes: the selected rows, or the checked ones when none
  // is selected; ascending.
  std::vector<int> Picked() const;

private:
  std::vector<JobRow> Rows;
  bool FSelectAll = false;
  std::vector<int> Selected; // ascending
};

} // namespace app
