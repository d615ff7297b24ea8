// The user's edits of the job list: removing rows (the selected ones, or
// the checked ones), the marks and the selection.
#include "app/main_window_model.h"

#include <algorithm>

namespace app {

// Removes what the user picked: the selected rows, or the checked ones when
// no row is selected. Taking every row off the list is asked first.
void TMainWindowModel::Remove() {
  std::vector<int> picked;
  int count = 0;
  {
    std::lock_guard lock(StateLock);
    if (FRun.State() != TRunState::rsIdle || FAdd.Adding())
      return; // the run's workers use the tasks, or the list is still growing
    count = FRows.Count();
    picked = FRows.Picked();
  }
  if (count == 0) {
    View.ShowMessage(kNoFilesMessage, kProductCaption);
    return;
  }
  if (picked.empty())
    return;
  if (static_cast<int>(picked.size()) == count) {
    const std::string question =
        count == 1 ? std::string("Remove the file from the list?")
                   : "Remove all " + std::to_string(count) + " files from the list?";
    if (View.Ask(question + "\r\nThe files themselves are not touched.", kProductCaption,
                 {kRemoveAllButton, kCancelButton}) != 0)
      return;
    ClearList();
    return;
  }
  // From the last: the rows and tasks after a removed one move up.
  std::sort(picked.rbegin(), picked.rend());
  for (const int index : picked) {
    FREDAR.DeleteTask(index);
    std::lock_guard lock(StateLock);
    FRows.Erase(index);
    FRun.Erase(index);
  }
  View.RowsReset();
}

void TMainWindowModel::ClearList() {
  FREDAR.ClearTasks();
  {
    std::lock_guard lock(StateLock);
    FRows.Clear();
    FRun.Clear();
  }
  View.RowsReset();
}

void TMainWindowModel::SelectAll(bool checked) {
  {
    std::lock_guard lock(StateLock);
    FRows.SetSelectAll(checked);
  }
  View.RowsReset();
}

void TMainWindowModel::SelectRow(int index) {
  SelectRows(index >= 0 ? std::vector<int>{index} : std::vector<int>{});
}

void TMainWindowModel::SelectRows(std::vector<int> indices) {
  std::lock_guard lock(StateLock);
  FRows.Select(std::move(indices));
}

void TMainWindowModel::SetRowChecked(int index, bool checked) {
  {
    std::lock_guard lock(StateLock);
    if (!FRows.SetChecked(index, checked))
      return;
  }
  View.RowChanged(index);
}

} // namespace app
