// Run control: Start, Pause, Stop, a stop from any thread, the end of a run
// and closing the window.
#include "app/main_window_model.h"

#include "platform/file_identity.h"

namespace app {

void TMainWindowModel::Start() {
  const bool threadMode = Settings.ThreadMode;
  const int threadCount = Settings.ThreadCount;
  // A folder that cannot take the outputs is named before anything runs,
  // instead of each file failing on its own.
  if (const std::string problem = OutputFoldersProblem(); !problem.empty()) {
    View.ShowMessage(problem + kChooseAnotherFolder, kProductCaption);
    return;
  }
  // Their ends would come into the new run.
  const bool tasksEnding = FREDAR.BusyTaskCount() > 0;
  int tag = 0;
  bool nothingLeft = false;
  {
    std::lock_guard lock(StateLock);
    if (FRows.Empty() || FRun.State() == TRunState::rsRunning || FAdd.Adding())
      return;
    tag = FRun.StartTag();
    if (tag == 0 && tasksEnding)
      return;
    if (tag == 0)
      nothingLeft = !FRun.BeginNew();
    else
      FRun.Resume();
  }
  if (nothingLeft) {
    View.ShowMessage(kListConvertedMessage, kProductCaption);
    return;
  }
  View.RunStateChanged();
  if (tag != 0) {
    FREDAR.Resume();
    return;
  }
  FREDAR.SetLogLevel(LogLevelSetting());
  FREDAR.SetThreadPriority(Settings.ThreadPriority);
  // Without Thread Mode the files convert one at a time, on a worker all
  // the same: the window answers during the run.
  FREDAR.Start(threadMode ? threadCount : 1);
  // A row that runs again beside the partial file of its stopped run shows
  // the name it writes now.
  std::vector<int> renamed;
  for (int index = 0; index < FREDAR.TaskCount(); ++index) {
    const std::string& output = FREDAR.Session(index).OutputFileName;
    std::lock_guard lock(StateLock);
    if (FRows.SetOutputFileName(index, output))
      renamed.push_back(index);
  }
  for (const int index : renamed)
    View.RowChanged(index);
}

void TMainWindowModel::Pause() {
  {
    std::lock_guard lock(StateLock);
    if (!FRun.Pause())
      return;
  }
  FREDAR.Pause();
  View.RunStateChanged();
}

void TMainWindowModel::Stop() {
  StopRun();
  View.RunStateChanged();
}

void TMainWindowModel::RequestStop() {
  FAdd.Stop();
  uint64_t run = 0;
  {
    std::lock_guard lock(StateLock);
    if (FRun.State() == TRunState::rsIdle)
      return;
    run = FRun.Serial();
  }
  FREDAR.Stop();
  MainThread.Post([this, alive = std::weak_ptr<bool>(Alive), run] {
    if (alive.expired())
      return;
    {
      std::lock_guard lock(StateLock);
      if (FRun.Over(run))
        return;
    }
    StopRun();
    View.RunStateChanged();
  });
}

void TMainWindowModel::WaitForTasksToEnd() {
  for (int i = 0; i < FREDAR.TaskCount(); ++i)
    FREDAR.Session(i).StopAndWait();
}

void TMainWindowModel::StopRun() {
  FREDAR.Stop();
  std::lock_guard lock(StateLock);
  FRun.Stop();
}

void TMainWindowModel::EndRun(uint64_t run) {
  std::vector<std::string> failed;
  {
    std::lock_guard lock(StateLock);
    if (FRun.Over(run))
      return; // stopped, or a later run
    for (int i = 0; i < FRun.Count() && i < FRows.Count(); ++i) {
      const std::optional<converter::TTaskOutcome>& outcome = FRun.Outcome(i);
      if (!outcome || outcome->End != converter::TTaskEnd::teConverted)
        failed.push_back(platform::LeafOf(FRows[i].InputFileName) +
                         (outcome && !outcome->Reason.empty() ? ": " + outcome->Reason : ""));
    }
  }
  StopRun();
  View.RunStateChanged();
  if (failed.empty()) {
    View.ShowRunEnd(kCompletionMessage, kProductCaption, OutputFolderToOpen());
    return;
  }
  std::string text = "The conversion has ended, but " + std::to_string(failed.size()) + " of " +
                     std::to_string(RowCount()) + " file(s) could not be converted:\r\n";
  for (const std::string& name : failed)
    text += name + "\r\n";
  text += FLog.SavedSentence();
  View.ShowRunEnd(text, kProductCaption, OutputFolderToOpen());
}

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
  FREDAR.SetOnTaskProgress(nullptr);
  FREDAR.SetOnTerminate(nullptr);
  FREDAR.SetOnTaskEnd(nullptr);
  StopRun();
  View.RunStateChanged();
  // The window closes whether or not the log could be written.
  const std::string saveError = FLog.Save();
  if (!saveError.empty())
    View.ShowMessage("The log could not be saved: " + saveError, kProductCaption);
  return true;
}

} // namespace app
