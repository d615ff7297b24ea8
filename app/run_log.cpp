/*
 * Keeps the log's lines and tells the owner after each new one. Save writes them to the program
 * folder or, when that fails, to a fallback folder, and records where in FFilePath. SavedSentence
 * saves first, so a failed run's message names the file just written.
 */
#include "app/run_log.h"

#include "platform/program_folder.h"
#include "platform/replace_file.h"

namespace app {

namespace {

// Never through a link onto a device or a pipe, never half written.
std::string SaveLines(const TLogLines& lines, const std::string& path) {
  std::string text;
  for (const std::string& line : lines.Lines())
    text.append(line).append("\r\n");
  return platform::ReplaceFileContents(path, text, "the log file");
}

} // namespace

TRunLog::TRunLog(std::string programFolder, std::function<void()> lineAdded)
    : ProgramFolder(std::move(programFolder)), LineAdded(std::move(lineAdded)) {}

void TRunLog::Add(TLogRecord record) {
  FLines.Add(std::move(record));
  LineAdded();
}

void TRunLog::Add(std::string line) {
  Add(TLogRecord{-1, -1, std::move(line)});
}

void TRunLog::AddBlock(const std::string& text) {
  Add(std::string());
  Add(text);
  Add(std::string());
}

std::string TRunLog::SavedSentence() {
  if (!FFileKept)
    return {};
  const std::string saveError = Save();
  return saveError.empty() ? "The log file " + FFilePath + " tells why."
                           : "The log could not be saved: " + saveError;
}

std::string TRunLog::Save() {
  if (!FFileKept)
    return {};
  bool fellBack = false;
  std::string folder = platform::WritableFolder(ProgramFolder, fellBack);
  std::string error;
  if (!fellBack) {
    error = SaveLines(FLines, folder + kLogFileName);
    if (error.empty()) {
      FFilePath = folder + kLogFileName;
      return {};
    }
    // The program folder took no file, so a folder is asked for again with no program folder; the
    // first error is kept to join any later one.
    folder = platform::WritableFolder("", fellBack);
  }
  const std::string path = folder + kLogFileName;
  // The note goes in before writing, so the saved file holds it; it is skipped when the path
  // matches the last save, so repeated saves there do not repeat it.
  if (path != FFilePath)
    Add("***The program folder '" + ProgramFolder + "' cannot be written to; the log file is '" +
        path + "'.");
  if (std::string dataError = SaveLines(FLines, path); !dataError.empty())
    return error.empty() ? dataError : error + "; " + dataError;
  FFilePath = path;
  return {};
}

} // namespace app
