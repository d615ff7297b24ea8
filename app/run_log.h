// TRunLog: the main window's log and its file. It keeps the lines of the
// list's adds and runs (bounded, see log_lines.h), tells a view of each
// new line, and saves them as "ConvertLog.log": in the program folder when
// it can be written to, else in the per-user data folder, which the log
// then names. A command line keeps the file only where its user asks; a
// log not kept is never saved.
//
// Threads: lines may be added on any thread (the converter's events come
// on workers); saving, its place and whether the file is kept belong to the
// main thread.
#pragma once

#include "app/log_lines.h"

#include <functional>
#include <string>

namespace app {

inline constexpr char kLogFileName[] = "ConvertLog.log";

class TRunLog {
public:
  // `programFolder` with its trailing separator; `lineAdded` runs after
  // each line, on the thread that added it.
  TRunLog(std::string programFolder, std::function<void()> lineAdded);

  void Add(TLogRecord record);
  // A line of the job list's own.
  void Add(std::string line);
  // A line of the job list's own set apart by an empty line on each side
  // ("***File loaded.").
  void AddBlock(const std::string& text);
  const TLogLines& Lines() const { return FLines; }

  // Whether the file is saved at all (on by default).
  void SetFileKept(bool kept) { FFileKept = kept; }
  // Saves the log where it may go: empty once saved (or not kept), else
  // why it could not be.
  std::string Save();
  // The end of a failed run's message: where the log that tells why is, or
  // that it could not be saved; empty when the log is not kept.
  std::string SavedSentence();
  // Where the log was last saved (empty before).
  const std::string& FilePath() const { return FFilePath; }

private:
  const std::string ProgramFolder;
  const std::function<void()> LineAdded;
  TLogLines FLines;
  std::string FFilePath; // main thread
  bool FFileKept = true; // main thread
};

} // namespace app
