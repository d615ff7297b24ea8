// Closing the window and saving its log, "ConvertLog.log".
#include "app/main_window_model.h"

#include "platform/program_folder.h"
#include "platform/replace_file.h"

namespace app {

bool TMainWindowModel::Close() {
  // Running work is not thrown away without a word: the files being
  // converted keep what was converted so far, as partial files.
  if (RunState() != TRunState::rsIdle &&
      View.Ask("Files are still being converted.\r\nStop all and close? A file being converted "
               "keeps what was converted so far, as a partial file.",
               kProductCaption, {kStopAndCloseButton, kCancelButton}) != 0)
    return false;
  CancelAdding();
  FREDAR.SetOnLog(nullptr);
  FREDAR.SetOnProgress(nullptr);
  FREDAR.SetOnTerminate(nullptr);
  FREDAR.SetOnTaskEnd(nullptr);
  StopRun();
  View.RunStateChanged();
  // The window closes whether or not the log could be written.
  const std::string saveError = FLogFileKept ? SaveLog() : std::string();
  if (!saveError.empty())
    View.ShowMessage("The log could not be saved: " + saveError, kProductCaption);
  return true;
}

// The end of a failed run's message: where the log that tells why is.
std::string TMainWindowModel::SavedLogSentence() {
  if (!FLogFileKept)
    return {};
  const std::string saveError = SaveLog();
  return saveError.empty() ? "The log file " + LogFilePath() + " tells why."
                           : "The log could not be saved: " + saveError;
}

namespace {

// Never through a link onto a device or a pipe, never half written.
std::string SaveLines(const TLogLines& lines, const std::string& path) {
  std::string text;
  for (const std::string& line : lines.Lines())
    text.append(line).append("\r\n");
  return platform::ReplaceFileContents(path, text, "the log file");
}

} // namespace

// The program folder when it can be written to, else the per-user data
// folder; the log says where it went in that case.
std::string TMainWindowModel::SaveLog() {
  bool fellBack = false;
  std::string folder = platform::WritableFolder(ProgramFolder, fellBack);
  std::string error;
  if (!fellBack) {
    error = SaveLines(FLogLines, folder + kLogFileName);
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
  if (std::string dataError = SaveLines(FLogLines, path); !dataError.empty())
    return error.empty() ? dataError : error + "; " + dataError;
  FLogFilePath = path;
  return {};
}

} // namespace app
