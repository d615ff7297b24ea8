// TMainWindowModel: the main window without its widgets. It owns the
// converter (REDAR) and the parts that each hold one concern: the rows with
// their marks and the selection (job_list_rows.h), the run and each task's
// figures and outcome beside its row (conversion_run.h), the log and its
// file (run_log.h), an Add's files with their probing, the files refused
// and the option window (add_batch.h). It keeps them in step, under one
// lock, and is the one place both front ends call;
// its operations live in files named for them (adding_files.cpp,
// list_editing.cpp, output_folder_choice.cpp, output_folder_change.cpp,
// run_control.cpp, converter_events.cpp).
//
// Its operations are what a user does (add files, remove, start, pause,
// stop, close); what it offers to read is what a view shows (rows, each
// task's input, state, figures and outcome, the log). The desktop window's
// handlers and the command line both call it, and it talks back through
// TMainWindowView (main_window_view.h); neither front end reaches the
// converter's sessions.
//
// Threads: operations (what a user does) are called on the main thread.
// The converter's events arrive on worker threads under its EventLock; they
// change the model under the model's own lock, which is held only for a
// copy or an update of a row, and then notify the view. The end of a run is
// handled on the main thread (posted through the scheduler), so the
// completion message and the buttons never change on a worker.
//
// Locks: the converter's EventLock, then StateLock; the log has its own
// lock, taken last. Converter operations are never called under StateLock.
#pragma once

#include "app/add_batch.h"
#include "app/conversion_run.h"
#include "app/job_list_rows.h"
#include "app/main_window_view.h"
#include "app/run_log.h"
#include "app/settings_record.h"
#include "converter/av_converter.h"
#include "platform/scheduler.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace app {

inline constexpr char kProductCaption[] = "Kelvaro Video Converter";
inline constexpr char kNoFilesMessage[] = "You have to add a video file.";
inline constexpr char kCompletionMessage[] =
    "Congratulations! The conversion has been complete.\r\nPlease check your specified output "
    "folder for the converted file(s).";
// Start on a list whose files have all been converted (a converted file is
// not converted again).
inline constexpr char kListConvertedMessage[] =
    "The files in the list have been converted already.\r\nPlease add the files you want to "
    "convert.";
inline constexpr char kRemoveAllButton[] = "Remove all";
inline constexpr char kStopAndCloseButton[] = "Stop all and close";
inline constexpr char kCancelButton[] = "Cancel";
// After the folder's own problem, at a Start refused for it.
inline constexpr char kChooseAnotherFolder[] =
    "\r\nChoose another output folder, then remove these files and add them again.";
// The open dialog's filter: caption|patterns pairs.
extern const char* const kOpenDialogFilter;

class TMainWindowModel final : public TJobRows {
public:
  // `programFolder` (with its trailing separator) holds "LibAV" and the log
  // file; `mainThread` runs the converter's start timers and the end of a
  // run. The settings are read where they take effect: LogLevel at Add and
  // at Start, VerNumDLL at the library load, the thread values at the start
  // of a new run (on the main thread). View, scheduler and settings must
  // outlive the model. Raises the process's soft limit of open files to its
  // hard limit.
  TMainWindowModel(TMainWindowView& view, platform::Scheduler& mainThread,
                   std::string programFolder, const TMyRegistryInfo& settings);
  ~TMainWindowModel();
  TMainWindowModel(const TMainWindowModel&) = delete;
  TMainWindowModel& operator=(const TMainWindowModel&) = delete;

  // ---- Adding files (adding_files.cpp) -----------------------------------
  // Add files: open dialog, option window, one task and row per file. It
  // returns once the option window was answered; the files are then probed
  // on threads of their own and get their rows in their order on the main
  // thread, while its loop runs (Adding). Does nothing while a run is going
  // on or files are being added.
  void AddFiles();
  // Add with the files given instead of the open dialog's (a command line's
  // arguments): the same batch otherwise. A path that is not a file gets no
  // row and is rejected with the reason; the others go on.
  void AddFiles(const std::vector<std::string>& files);
  // Files of an Add are being probed and added (any thread).
  bool Adding() const;
  TAddingProgress AddingProgress() const;
  // Main thread: adds no further file of the Add; the rows it made stay.
  void CancelAdding();
  // The files of the last Add batch that got no row, in their order.
  std::vector<TRejectedFile> RejectedFiles() const;

  // ---- Editing the list (list_editing.cpp) -------------------------------
  // Remove the selected rows, or the checked ones when none is selected;
  // removing every row is asked first. Does nothing while a run is going on.
  void Remove();
  // The select-all box was set to `checked`: every row's mark follows it.
  void SelectAll(bool checked);
  // The row the user selected in the list (-1: none).
  void SelectRow(int index);
  // The rows the user selected in the list (none: an empty list).
  void SelectRows(std::vector<int> indices);
  // The user ticked or cleared a row's mark (display only).
  void SetRowChecked(int index, bool checked) override;

  // ---- The output folder (output_folder_choice.cpp) ----------------------
  // The folder the user chose for the outputs, with its trailing separator;
  // empty: each batch's outputs go beside its first file. A folder changed
  // in the option window is kept for the batches after it. Main thread.
  const std::string& ChosenOutputFolder() const { return FChosenOutputFolder; }
  // The folder a user looks in for the outputs: where the last run left
  // its first file; before a run, the chosen folder, else the last row's
  // output folder; empty with neither. Main thread.
  std::string OutputFolderToOpen() const;
  void ChooseOutputFolder(const std::string& folder);
  // The user changed the output folder on the main window: chosen as above,
  // and the rows not yet converted (outside a run) get their outputs' names
  // in it (output_folder_change.cpp).
  void ChangeOutputFolder(const std::string& folder);

  // ---- Run control (run_control.cpp) ---------------------------------------
  // Starts a new run over the rows that have not converted (rows a stop
  // ended or kept from their turn, failed ones), or resumes a paused one.
  // A row whose stopped run kept a partial file writes under the next free
  // name, so the partial file stays. While the tasks a stop ended are still
  // ending, it does nothing.
  void Start();
  void Pause();
  // Stops the run (also with none: nothing to abort).
  void Stop();
  // Stop from any thread (a termination signal): the running tasks end as
  // stopped, and the buttons follow on the main thread. Files being
  // added are added no further, nor are those of a later Add: the program
  // is ending.
  void RequestStop();
  // Main thread: returns once no task of the list runs any more, so each
  // output is closed; their ends are told when the main thread next runs
  // its queue (the events stay attached).
  void WaitForTasksToEnd();
  // The window is closing. During a run the user is asked first (stop all
  // and close, or cancel: false, and nothing changes). Then the converter's
  // events are detached, the run stopped and the log saved; true.
  bool Close();

  // ---- The converter's events (converter_events.cpp) ----------------------
  // Bound by the constructor; any thread. A task's progress comes as the
  // engine's record; REDARProgress takes the same report as the converter's
  // eight figures.
  void REDARTaskProgress(int AIndex, const converter::TProgressRecord& ARecord);
  void REDARProgress(int AIndex, int AFrameNumber, int AFPS, int ACurrentDuration, float AQuality,
                     float ABitRate, int64_t ACurrentSize, int ATotalOutputDuration);
  void REDARLog(int AIndex, converter::TLogLevel ALogLevel, const std::string& AMsg);
  // Only the end of the whole run (AIndex -1) matters here: each task's end
  // comes as its outcome.
  void REDARTerminate(int AIndex, bool AFinished);
  void REDARTaskEnd(const converter::TTaskOutcome& AOutcome);
  // An error that left work posted to the main thread reaches the
  // application's error handler, which hands it here: it becomes an error
  // line of the log.
  void TaskErrorEscaped(const std::string& message);

  // ---- State for the view (main_window_model.cpp) ------------------------
  // Consistent copies; any thread.
  int RowCount() const override;
  // A copy of the row; an empty row for an index not in the list.
  JobRow Row(int index) const override;
  std::vector<JobRow> Rows() const;
  bool SelectAllChecked() const;
  int SelectedRow() const;
  TRunState RunState() const override;
  // 0: the next Start begins a new run; 3: it resumes.
  int StartButtonTag() const;
  bool StartVisible() const;
  bool PauseVisible() const { return !StartVisible(); }
  // Add and Remove are refused while a run is going on or files are being
  // added.
  bool CanChangeList() const { return RunState() == TRunState::rsIdle && !Adding(); }
  // What the buttons can do now, so a window greys out the others: Start
  // with rows left to convert (or a paused run) once the tasks a stop ended
  // have ended, Stop during a run, Remove with rows outside a run.
  bool CanStart() const;
  bool CanStop() const { return RunState() != TRunState::rsIdle; }
  bool CanRemove() const { return CanChangeList() && RowCount() > 0; }
  int CompletedCount() const;
  // Main thread (it asks the converter whether the task runs).
  TTaskStatus TaskStatus(int index) const override;
  std::vector<std::string> CompletedKeys() const;
  const TLogLines& LogLines() const { return FLog.Lines(); }
  // Where the log was last saved (empty before); main thread.
  std::string LogFilePath() const { return FLog.FilePath(); }
  // Whether the end of a failed run and closing save "ConvertLog.log" (on
  // by default). A command line keeps its log only where its user asks.
  void SetLogFileKept(bool kept) { FLog.SetFileKept(kept); }

  // The converter itself, for tests that check what the model asked of it.
  converter::TAVConverter& REDAR() { return FREDAR; }
  // The option window's model once the first Add created it, else nullptr.
  profiles::TOptionModel* OptionWindow() { return FAdd.OptionWindow(); }

private:
  // adding_files.cpp
  void AddBatch(const std::vector<std::string>* givenFiles);
  void AddSelectedFiles(std::vector<std::string> files, bool given);
  converter::TProbedTask Probe(const std::string& path); // any thread
  void TakeProbed(std::vector<converter::TProbedTask> files);
  void AddProbed(converter::TProbedTask probed);
  void EndAdding();
  // `error` goes to the log, `reason` (without the file's name) to the
  // rejected files.
  void Reject(const std::string& path, const std::string& error, const std::string& reason);

  // list_editing.cpp
  void ClearList();

  // output_folder_choice.cpp
  // Why an output folder of the next run's rows cannot be written; empty
  // when each can (or Start will not begin a run).
  std::string OutputFoldersProblem() const;

  // run_control.cpp
  void StopRun();
  void EndRun(uint64_t run);

  // converter_events.cpp
  void PostEndOfRun(uint64_t run);

  converter::TLogLevel LogLevelSetting() const;

  TMainWindowView& View;
  platform::Scheduler& MainThread;
  const std::string ProgramFolder;
  const TMyRegistryInfo& Settings;
  // Posted work holds it weakly and does nothing once the model is gone.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
  TRunLog FLog;

  mutable std::mutex StateLock;
  TJobListRows FRows; // guarded by StateLock
  // Guarded by StateLock: the run and, beside each row, its task's.
  TConversionRun FRun;
  // Its adding flag, progress and refused files guarded by StateLock, the
  // rest the main thread's (add_batch.h). Its adder's workers probe with
  // FREDAR, so the destructor lets them go first.
  TAddBatch FAdd;
  std::string FChosenOutputFolder; // main thread

  // Declared last: destroyed first, it waits for every run to end before
  // the state its events touch goes away.
  converter::TAVConverter FREDAR;
};

} // namespace app
