// The output option window's model: the user's choice of output format, the
// choices of every format's page, the choices common to all formats and the
// output directory, and the translation of those choices into a task's
// output options and output file name. One model lives as long as the
// program; its choices persist from batch to batch.
//
// How the job list uses it, for one batch of files:
//   model.SetOutputDirectory(folder of the first file);   // before showing
//   model.BeginDialog(); ...the user chooses...; model.Accept() on OK
//   if (model.Accepted()) for each file, after its task was added:
//     model.SetSource(converter.TaskSource(index));
//     TOutputOptions options = model.BuildOutputOptions(model.FormatName());
//     converter.SetTaskOutput(index, options.FileName, options);
//
// The window shows the model: the page ShownPage() with the boxes of the
// catalogue (format_catalogue.h), the common controls on
// CommonControlsPage(), the button PressedButton() pressed. A command line
// drives the same operations: SelectFormat by name, SelectItem by box name.
//
// Called on one thread (the main thread); not safe for concurrent use.
#pragma once

#include "converter/task_options.h"
#include "converter/task_source.h"
#include "profiles/format_catalogue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace profiles {

// What the model keeps of the input of the job being built: the task's
// source as the converter tells it.
using TSourceContext = converter::TTaskSource;

// The common controls' state. The texts are kept as typed; the job reads
// them as whole numbers (seconds, volume 1-255).
struct TCommonChoices {
  bool AudioVolumeChecked = false; // chkAudioVolume
  std::string AudioVolumeText;     // edtAudioVolume
  bool DurationChecked = false;    // chkDuration
  std::string StartTimeText;       // edtStartTime, seconds
  std::string EndTimeText;         // edtEndTime, seconds
  bool Overwrite = false;          // chkOverwrite
  bool CopyTimestamp = false;      // chkCopyTimestamp
};

class TOptionModel {
public:
  // As the window is first shown: format "rm10" with the RM button pressed
  // and its page shown, the common controls on the VCD page, every box on
  // its initial selection, the common controls on their initial states, no
  // source and an empty output directory.
  TOptionModel();

  // --- Format, pages and category buttons ---

  // The lower-case name of the chosen output format ("" for OTHEN).
  const std::string& FormatName() const { return FFormatName; }
  // FormatName := lower case of name; shows the page whose caption is the
  // name (without regard to case). "vcd", "svcd" and "dvd" also move the
  // common controls onto their page. A name without a page ("mpeg", "")
  // changes no page.
  void SelectFormat(std::string_view name);
  // A click on a category button ("btnConvertRM") or its caption label
  // ("btnConvertRM1"): presses that button, releases the others, selects its
  // format. False (and nothing changes) for any other name.
  bool CategoryButtonClick(std::string_view controlName);
  const TCategoryButton& PressedButton() const { return *FPressedButton; }
  const TPage& ShownPage() const { return *FShownPage; }
  const TPage& CommonControlsPage() const { return *FCommonControlsPage; }

  // --- Showing the window ---

  // Each showing starts not accepted; OK accepts. Cancel and closing the
  // window leave it not accepted. Names given to jobs of the previous batch
  // are free again (see BuildOutputOptions).
  void BeginDialog();
  void Accept() { FAccepted = true; }
  bool Accepted() const { return FAccepted; }

  // --- Output directory ---

  // The text output file names start with; it should end with "/".
  const std::string& OutputDirectory() const { return FOutputDirectory; }
  void SetOutputDirectory(std::string text) { FOutputDirectory = std::move(text); }
  // The folder the user picked with the change button: the folder and "/".
  void ChooseOutputFolder(const std::string& folder);

  // --- Page choices ---

  // The box's selected item, -1 for none (or a box the catalogue lacks).
  int SelectedIndex(std::string_view boxName) const;
  // The box's text: its selected item, empty for none.
  std::string_view BoxText(std::string_view boxName) const;
  // Selects an item of a box that a page reader takes over, by position or
  // by its text. Returns an empty text when done, otherwise why not (the
  // box is unknown or not used, the item is not in its list); the choice is
  // then unchanged.
  std::string SelectItem(std::string_view boxName, int index);
  std::string SelectItem(std::string_view boxName, std::string_view item);

  // --- Common choices ---

  const TCommonChoices& CommonChoices() const { return FCommon; }
  void SetAudioVolumeChecked(bool checked) { FCommon.AudioVolumeChecked = checked; }
  void SetDurationChecked(bool checked) { FCommon.DurationChecked = checked; }
  void SetOverwrite(bool checked) { FCommon.Overwrite = checked; }
  void SetCopyTimestamp(bool checked) { FCommon.CopyTimestamp = checked; }
  // The edits are settable while their box is checked: false (text
  // unchanged) otherwise. An end time set here is kept for every later file;
  // until one is set, each source sets it to its own duration.
  bool SetAudioVolumeText(std::string text);
  bool SetStartTimeText(std::string text);
  bool SetEndTimeText(std::string text);

  // --- Building a job ---

  // The input of the job being built: its file name and, unless the user
  // set an end time, the end time (its whole seconds).
  void SetSource(TSourceContext source);
  const std::optional<TSourceContext>& SourceContext() const { return FSourceContext; }

  // The job's output options for the format name (normally FormatName()),
  // with the output file name in FileName: the output directory, the
  // source's name without its extension, "(new)" and the format's suffix;
  // numbered "(new1)", "(new2)"... past existing files unless Overwrite is
  // on, and always past the names given to earlier jobs of this batch, so
  // two inputs of one name never write the same file.
  converter::TOutputOptions BuildOutputOptions(std::string_view formatName);
  // Names that are never free, whatever Overwrite says (the inputs of the
  // batch being added, so no output destroys a later file's input); none
  // when not set.
  void SetNameReserved(std::function<bool(const std::string&)> reserved) {
    FNameReserved = std::move(reserved);
  }

private:
  // The text of the page's box of that kind when a reader takes it over.
  std::optional<std::string_view> ReadText(const TPage& page, TBoxKind kind) const;
  void ApplyPageReader(const TPage& page, converter::TOutputOptions& options,
                       std::string& suffix) const;
  void ApplyCommonReader(const TPage& page, converter::TOutputOptions& options) const;
  void ApplyIpodReader(const TPage& page, converter::TOutputOptions& options,
                       std::string& suffix) const;
  void ApplyDurationWindow(converter::TOutputOptions& options) const;
  std::string OutputFileName(const std::string& suffix);

  std::string FFormatName;
  bool FAccepted = false;
  const TCategoryButton* FPressedButton;
  const TPage* FShownPage;
  const TPage* FCommonControlsPage;
  std::string FOutputDirectory;
  std::map<std::string_view, int> FSelection; // box name -> item, -1 none
  TCommonChoices FCommon;
  bool FEndTimeSetByUser = false;
  std::optional<TSourceContext> FSourceContext;
  std::set<std::string> FNamesGivenInBatch;
  // By output name without its number (folder, name and ending): the
  // number the next name of this batch tries first.
  std::unordered_map<std::string, int> FNextNumbers;
  std::function<bool(const std::string&)> FNameReserved;
};

} // namespace profiles
