// The output folder the user chose, whether the folders of the next run's
// outputs can take them, and the folder a user looks in for a run's
// outputs.
#include "app/main_window_model.h"

#include "app/output_folder.h"
#include "platform/file_identity.h"

#include <set>

namespace app {

std::string TMainWindowModel::OutputFoldersProblem() const {
  std::set<std::string> folders;
  {
    std::lock_guard lock(StateLock);
    if (FRun.State() != TRunState::rsIdle || FRun.StartTag() != 0)
      return {}; // a resume
    for (int index = 0; index < FRows.Count(); ++index)
      if (!FRun.Converted(index))
        folders.insert(platform::FolderOf(FRows[index].OutputFileName) + "/");
  }
  for (const std::string& folder : folders)
    if (std::string problem = OutputFolderProblem(folder); !problem.empty())
      return problem;
  return {};
}

void TMainWindowModel::ChooseOutputFolder(const std::string& folder) {
  FChosenOutputFolder = folder.empty() || folder.ends_with('/') ? folder : folder + "/";
}

std::string TMainWindowModel::OutputFolderToOpen() const {
  std::lock_guard lock(StateLock);
  if (const std::string output = FRun.FirstOutputFileName(); !output.empty())
    return platform::FolderOf(output) + "/";
  if (FRun.ListRun())
    return {}; // the last run left no file
  if (!FChosenOutputFolder.empty())
    return FChosenOutputFolder;
  return FRows.Empty() ? std::string() : platform::FolderOf(FRows.Last().OutputFileName) + "/";
}

} // namespace app
