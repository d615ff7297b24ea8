// Adding files to the job list: the open dialog or the given files, the
// option window, then each file probed on a thread of the adder's and
// given its task, its output and its row in order on the main thread; the
// files that get no row are kept with the reason (the batch's state and
// its rules: add_batch.h).
#include "app/main_window_model.h"

#include "profiles/text_rules.h"

#include <filesystem>
#include <system_error>

namespace app {

const char* const kOpenDialogFilter =
    "Video/Audio/Picture "
    "Files|*.AVI;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*."
    "RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;"
    "*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;*.BMP;*.GIF;*.JPEG;*.JPG;*.PNG|"
    "Video "
    "Files|*.AVI;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*."
    "RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV|"
    "Audio "
    "Files|*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*."
    "OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS|"
    "Picture Files|*.BMP;*.GIF;*.JPEG;*.JPG;*.PNG|"
    "All Files(*.*)|*.*";

namespace {

// The folder part of a path, with its trailing separator.
std::string FolderOf(const std::string& path) {
  return (std::filesystem::path(path).parent_path() / "").string();
}

} // namespace

void TMainWindowModel::AddFiles() {
  AddBatch(nullptr);
}

void TMainWindowModel::AddFiles(const std::vector<std::string>& files) {
  AddBatch(&files);
}

std::vector<TRejectedFile> TMainWindowModel::RejectedFiles() const {
  std::lock_guard lock(StateLock);
  return FAdd.Rejected();
}

bool TMainWindowModel::Adding() const {
  std::lock_guard lock(StateLock);
  return FAdd.Adding();
}

TAddingProgress TMainWindowModel::AddingProgress() const {
  std::lock_guard lock(StateLock);
  return FAdd.Progress();
}

void TMainWindowModel::AddBatch(const std::vector<std::string>* givenFiles) {
  bool replace = false;
  {
    std::lock_guard lock(StateLock);
    if (FRun.State() != TRunState::rsIdle || FAdd.Adding())
      return; // the run's workers use the tasks, or the list is still growing
    replace = FRun.NextAddReplacesList();
    FAdd.ClearRejected();
  }
  FAdd.EndProbing();
  if (replace)
    ClearList();

  FREDAR.SetLogLevel(LogLevelSetting());
  if (!FREDAR.LoadLibraries(ProgramFolder + "LibAV", Settings.VerNumDLL)) {
    FLog.Add(FREDAR.LastError());
    if (givenFiles) {
      std::lock_guard lock(StateLock);
      for (const std::string& path : *givenFiles)
        FAdd.Reject(path, FREDAR.LastError());
    }
    return;
  }
  const std::optional<std::vector<std::string>> files =
      givenFiles ? std::optional(*givenFiles) : View.ChooseInputFiles(kOpenDialogFilter);
  if (!files || files->empty())
    return;
  bool wasChecked = false;
  {
    std::lock_guard lock(StateLock);
    wasChecked = FRows.SelectAllChecked();
  }
  if (!wasChecked)
    SelectAll(true);
  AddSelectedFiles(*files, givenFiles != nullptr);
}

// A dialog gives existing files only; a given list may name anything, and
// what is not a file is rejected before the batch begins, so the option
// window shows the first file that is one.
void TMainWindowModel::AddSelectedFiles(std::vector<std::string> files, bool given) {
  if (!FREDAR.LoadLibraries(ProgramFolder + "LibAV", Settings.VerNumDLL))
    return;
  if (given) {
    std::vector<std::string> regular;
    for (const std::string& path : files) {
      std::error_code error;
      const auto type = std::filesystem::status(path, error).type();
      if (type == std::filesystem::file_type::regular)
        regular.push_back(path);
      else if (type == std::filesystem::file_type::directory)
        Reject(path, "'" + path + "' is a folder, not a media file",
               "It is a folder, not a media file");
      else if (error)
        Reject(path, "Could not open '" + path + "': " + error.message(), error.message());
      else
        Reject(path, "'" + path + "' is not a regular file", "It is not a regular file");
    }
    files = std::move(regular);
    if (files.empty())
      return;
  }
  profiles::TOptionModel& optionWindow = FAdd.PrepareOptionWindow();

  const std::string& first = files.front();
  std::error_code error;
  const std::uintmax_t firstSize = std::filesystem::file_size(first, error);
  if (error) {
    View.ShowMessage("Could not read the size of '" + first + "': " + error.message(),
                     kProductCaption);
    return;
  }
  // A folder the user chose stays theirs; without one the outputs go beside
  // the batch's first file.
  const std::string prepared = FChosenOutputFolder.empty() ? FolderOf(first) : FChosenOutputFolder;
  optionWindow.SetOutputDirectory(prepared);
  optionWindow.BeginDialog();
  View.ShowOptionWindow(optionWindow, first, static_cast<int64_t>(firstSize));
  if (!optionWindow.Accepted() || FAdd.Stopped())
    return;
  if (optionWindow.OutputDirectory() != prepared)
    ChooseOutputFolder(optionWindow.OutputDirectory());
  FAdd.ReserveInputs(files);
  {
    std::lock_guard lock(StateLock);
    FAdd.BeginAdding(static_cast<int>(files.size()));
  }
  View.AddingChanged();
  View.RunStateChanged();
  // Opening and probing a file is the slow part of adding it: the files are
  // probed on threads of their own, and the main thread goes on answering
  // (a stop, the window) between the files it gives rows.
  FAdd.StartProbing(
      MainThread, std::move(files), [this](const std::string& path) { return Probe(path); },
      [this](std::vector<converter::TProbedTask> probed) { TakeProbed(std::move(probed)); },
      [this] { EndAdding(); });
}

converter::TProbedTask TMainWindowModel::Probe(const std::string& path) {
  converter::TInputOptions input;
  input.FileName = path;
  if (profiles::SameTextIgnoringCase(profiles::FileNameExtension(path), ".dat"))
    input.InputFormat = "mpeg"; // video CD files: their probe is not reliable
  return FREDAR.ProbeTask(path, input);
}

void TMainWindowModel::TakeProbed(std::vector<converter::TProbedTask> files) {
  if (FAdd.Stopped()) {
    CancelAdding(); // the program is ending: not one file more
    return;
  }
  const int first = RowCount();
  for (converter::TProbedTask& probed : files)
    AddProbed(std::move(probed));
  bool memoryDue = false;
  {
    std::lock_guard lock(StateLock);
    memoryDue = FAdd.Advance(static_cast<int>(files.size()));
  }
  if (memoryDue)
    ReturnProbeMemory();
  if (const int count = RowCount() - first; count > 0)
    View.RowsAppended(first, count);
  View.AddingChanged();
}

void TMainWindowModel::CancelAdding() {
  if (!Adding())
    return;
  FAdd.CancelProbing();
  EndAdding();
}

void TMainWindowModel::EndAdding() {
  FAdd.ReleaseInputs();
  ReturnProbeMemory();
  {
    std::lock_guard lock(StateLock);
    FAdd.EndAdding();
  }
  View.AddingChanged();
  View.RunStateChanged();
}

void TMainWindowModel::Reject(const std::string& path, const std::string& error,
                              const std::string& reason) {
  {
    std::lock_guard lock(StateLock);
    FAdd.Reject(path, reason);
  }
  FLog.AddBlock("***File load error: " + error);
}

void TMainWindowModel::AddProbed(converter::TProbedTask probed) {
  const std::string path = probed.FileName;
  const int index = FREDAR.AddTask(std::move(probed));
  if (index < 0) {
    Reject(path, FREDAR.LastError(), converter::ReasonAbout(path, FREDAR.LastError()));
    return;
  }

  // Read before the output is set: from then on the task's files stay
  // closed until it starts.
  const converter::TTaskSource source = FREDAR.TaskSource(index);
  profiles::TOptionModel& optionWindow = *FAdd.OptionWindow();
  optionWindow.SetSource(source);
  const converter::TOutputOptions output =
      optionWindow.BuildOutputOptions(optionWindow.FormatName());
  if (!FREDAR.SetTaskOutput(index, output.FileName, output)) {
    const std::string reason = FREDAR.LastError();
    FREDAR.DeleteTask(index);
    {
      std::lock_guard lock(StateLock);
      FAdd.Reject(path, converter::ReasonAbout(path, reason));
    }
    FLog.AddBlock("***Cannot convert: " + reason);
    return;
  }

  JobRow row;
  row.InputFileName = path;
  row.InputDurationUs = source.DurationMicroseconds;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  row.InputSizeBytes = error ? 0 : static_cast<int64_t>(size);
  row.OutputFileName = output.FileName;
  {
    std::lock_guard lock(StateLock);
    FRows.Append(std::move(row));
    FRun.Append();
  }
  FLog.AddBlock("***File loaded.");
}

} // namespace app
