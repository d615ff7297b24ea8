// Changing the output folder on the main window. The folder is kept for the
// batches after it, and the files of the list that have not been converted
// yet (waiting for a first run, or kept from their turn by a stop) are given
// their names in it at once: what the list shows is where they will go.
// Files a run has converted, or has begun and left partly written, keep
// their names, so nothing already written is looked for in the wrong place.
#include "app/main_window_model.h"

#include "platform/file_identity.h"
#include "platform/output_names.h"

#include <unordered_set>

namespace app {
void TMainWindowModel::ChangeOutputFolder(const std::string& folder) {
  ChooseOutputFolder(folder);
  if (FChosenOutputFolder.empty())
    return;
  std::vector<int> waiting;
  std::unordered_set<std::string> taken; // every row's output: no two rows write one file
  std::unordered_set<platform::TFileIdentity, platform::TFileIdentityHash> inputs;
  {
    std::lock_guard lock(StateLock);
    if (FRun.State() != TRunState::rsIdle)
      return; // the run's workers use the tasks; the rows keep their names
    for (int i = 0; i < FRows.Count(); ++i) {
      taken.insert(FRows[i].OutputFileName);
      if (FRun.Waiting(i))
        waiting.push_back(i);
    }
  }
  for (const JobRow& row : Rows())
    if (const std::optional<platform::TFileIdentity> input = platform::IdentityOfPath(row.InputFileName))
      inputs.insert(*input);

  bool changed = false;
  for (const int index : waiting) {
    const std::string old = Row(index).OutputFileName;
    converter::TOutputOptions options = FREDAR.Session(index).OutputOptions;
    std::string name = FChosenOutputFolder + platform::LeafOf(old);
    if (name == old)
      continue;
    // The next "(newN)" while the name is another row's output, an input of
    // the list or, without Overwrite, a file that is there.
    auto isTaken = [&](const std::string& candidate) {
      const std::optional<platform::TFileIdentity> identity = platform::IdentityOfPath(candidate);
      return taken.contains(candidate) || (identity && inputs.contains(*identity)) ||
             (options.KeepExistingFile && platform::OutputNameExists(candidate));
    };
    while (isTaken(name))
      name = platform::NextOutputName(name);
    const converter::TOutputOptions before = options;
    options.FileName = name;
    if (!FREDAR.SetTaskOutput(index, name, options)) {
      FLog.AddBlock("***Cannot convert into the new folder: " + FREDAR.LastError());
      FREDAR.SetTaskOutput(index, old, before); // it keeps the output it had
      continue;
    }
    taken.erase(old);
    taken.insert(name);
    {
      std::lock_guard lock(StateLock);
      FRows.SetOutputFileName(index, name);
    }
    changed = true;
  }
  if (changed)
    View.RowsReset();
}

} // namespace app
