// Changing the output folder on the main window. The folder is kept for the
// batches after it, and the files of the list that have not been converted
// yet (waiting for a first run, or kept from their turn by a stop) are given
// their names in it at once: what the list shows is where they will go.
// Files a run has converted, or has begun and left partly written, keep
// their names, so nothing already written is looked for in the wrong place.
#include "app/main_window_model.h"

#include "platform/file_identity.h"
#include "platform/output_names.h"

namespace app {
void TMainWindowModel::ChangeOutputFolder(const std::string& folder) {
  ChooseOutputFolder(folder);
  if (FChosenOutputFolder.empty())
    return;
  std::vector<int> waiting;
  {
    std::lock_guard lock(StateLock);
    if (FRun.State() != TRunState::rsIdle)
      return; // the run's workers use the tasks; the rows keep their names
    for (int i = 0; i < FRows.Count(); ++i)
      if (FRun.Waiting(i))
        waiting.push_back(i);
  }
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
      return FREDAR.OutputNameTaken(index, candidate) ||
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
