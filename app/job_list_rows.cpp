/*
 * Keeps the rows, their marks and the selection in step: each change to the row list clears the
 * selection, whose indices would then point at other rows, and a new row takes the select-all
 * state.
 */
#include "app/job_list_rows.h"

#include <algorithm>

namespace app {

void TJobListRows::Append(JobRow row) {
  row.Checked = FSelectAll;
  Rows.push_back(std::move(row));
  Selected.clear();
}

void TJobListRows::Erase(int index) {
  Rows.erase(Rows.begin() + index);
  Selected.clear();
}

void TJobListRows::Clear() {
  Rows.clear();
  Selected.clear();
}

bool TJobListRows::SetOutputFileName(int index, const std::string& name) {
  if (!InList(index) || Rows[index].OutputFileName == name)
    return false;
  Rows[index].OutputFileName = name;
  return true;
}

void TJobListRows::SetSelectAll(bool checked) {
  FSelectAll = checked;
  for (JobRow& row : Rows)
    row.Checked = checked;
}

bool TJobListRows::SetChecked(int index, bool checked) {
  if (!InList(index))
    return false;
  Rows[index].Checked = checked;
  return true;
}

void TJobListRows::Select(std::vector<int> indices) {
  // Out-of-list indices go, then sorting and unique leave each once: {5, 2, 2, -1} on three rows
  // becomes {2}.
  std::erase_if(indices, [&](int index) { return !InList(index); });
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  Selected = std::move(indices);
}

std::vector<int> TJobListRows::Picked() const {
  // A selection wins over the marks.
  if (!Selected.empty())
    return Selected;
  std::vector<int> checked;
  for (int index = 0; index < Count(); ++index)
    if (Rows[index].Checked)
      checked.push_back(index);
  return checked;
}

} // namespace app
