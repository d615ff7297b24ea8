// Closing the window and saving its log, "ConvertLog.log".
#include "app/main_window_model.h"

#include "platform/program_folder.h"

namespace app {

bool TMainWindowModel::FormCloseQuery() {
  FREDAR.SetOnLog(nullptr);
  FREDAR.SetOnProgress(nullptr);
  FREDAR.SetOnTerminate(nullptr);
  StopRun();
  View.RunStateChanged();
  // The window closes whether or not the log could be written.
  const std::string saveError = SaveLog();
  if (!saveError.empty())
    View.ShowMessage("The log could not be saved: " + saveError, kProductCaption);
  return true;
}

// The program folder when it can be written to, else the per-user data
// folder; the log says where it went in that case.
std::string TMainWindowModel::SaveLog() {
  bool fellBack = false;
  std::string folder = platform::WritableFolder(ProgramFolder, fellBack);
  std::string error;
  if (!fellBack) {
    error = FLogLines.SaveToFile(folder + kLogFileName);
    if (error.empty()) {
      FLogFilePath = folder + kLogFileName;
      return {};
    }
    folder = platform::WritableFolder("", fellBack);
  }
  const std::string path = folder + kLogFileName;
  if (path != FLogFilePath)
    AddLog("***The program folder '" + ProgramFolder + "' cannot be written to; the log file is '" +
           path + "'.");
  if (std::string dataError = FLogLines.SaveToFile(path); !dataError.empty())
    return error.empty() ? dataError : error + "; " + dataError;
  FLogFilePath = path;
  return {};
}

} // namespace app
