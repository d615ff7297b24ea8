// The option model's state: format and page selection, the boxes' choices,
// the common choices and the source of the job being built.
#include "profiles/option_model.h"

#include "medialib/av_headers.h"
#include "profiles/text_rules.h"

#include <algorithm>

namespace profiles {
namespace {

std::string ItemsOf(const TBox& box) {
  std::string items;
  for (std::string_view item : box.List->Items)
    items += (items.empty() ? "" : ", ") + std::string(item);
  return items;
}

} // namespace

TOptionModel::TOptionModel()
    : FPressedButton(&CategoryButtons().front()), FShownPage(FindPage("vcd")),
      FCommonControlsPage(FShownPage) {
  for (const TPage& page : Pages())
    for (const TBox& box : page.Boxes)
      FSelection[box.Name] = box.InitialIndex();
  FCommon.AudioVolumeText = FindCommonControl("edtAudioVolume")->Initial;
  FCommon.StartTimeText = FindCommonControl("edtStartTime")->Initial;
  FCommon.EndTimeText = FindCommonControl("edtEndTime")->Initial;
  // The window selects the RM button when it is created.
  CategoryButtonClick(FPressedButton->Name);
}

void TOptionModel::SelectFormat(std::string_view name) {
  FFormatName = LowerCase(name);
  const TOutputFormat* format = FindFormat(name);
  const TPage* page = format ? format->Page : nullptr;
  if (!page)
    return;
  FShownPage = page;
  // The VCD, SVCD and DVD pages, the ones with a norm, carry the common
  // controls while they are shown.
  if (page->FindBox(TBoxKind::bkNorm))
    FCommonControlsPage = page;
}

bool TOptionModel::CategoryButtonClick(std::string_view controlName) {
  const TCategoryButton* button = FindCategoryButton(controlName);
  if (!button)
    return false;
  FPressedButton = button;
  SelectFormat(button->FormatName);
  return true;
}

void TOptionModel::BeginDialog() {
  FAccepted = false;
  FNamesGivenInBatch.clear();
  FNextNumbers.clear();
}

void TOptionModel::ChooseOutputFolder(const std::string& folder) {
  FOutputDirectory = folder.ends_with('/') ? folder : folder + "/";
}

int TOptionModel::SelectedIndex(std::string_view boxName) const {
  const auto found = FSelection.find(boxName);
  return found == FSelection.end() ? -1 : found->second;
}

std::string_view TOptionModel::BoxText(std::string_view boxName) const {
  const TBox* box = FindBox(boxName);
  const int index = SelectedIndex(boxName);
  return box && index >= 0 ? box->List->Items[index] : std::string_view{};
}

std::string TOptionModel::SelectItem(std::string_view boxName, int index) {
  const TBox* box = FindBox(boxName);
  if (!box)
    return "There is no choice named '" + std::string(boxName) + "'";
  if (!box->Read)
    return "The choice '" + std::string(boxName) + "' is shown only: no format uses it";
  if (index < 0 || index >= static_cast<int>(box->List->Items.size()))
    return "The choice '" + std::string(boxName) + "' has no item " + std::to_string(index) +
           " (it has " + std::to_string(box->List->Items.size()) + ")";
  FSelection[box->Name] = index;
  return {};
}

std::string TOptionModel::SelectItem(std::string_view boxName, std::string_view item) {
  const TBox* box = FindBox(boxName);
  const int index = box ? box->List->IndexOf(item) : -1;
  if (box && box->Read && index < 0)
    return "The choice '" + std::string(boxName) + "' has no item '" + std::string(item) +
           "' (items: " + ItemsOf(*box) + ")";
  return SelectItem(boxName, index);
}

bool TOptionModel::SetAudioVolumeText(std::string text) {
  if (!FCommon.AudioVolumeChecked)
    return false;
  FCommon.AudioVolumeText = std::move(text);
  return true;
}

bool TOptionModel::SetStartTimeText(std::string text) {
  if (!FCommon.DurationChecked)
    return false;
  FCommon.StartTimeText = std::move(text);
  return true;
}

bool TOptionModel::SetEndTimeText(std::string text) {
  if (!FCommon.DurationChecked)
    return false;
  FCommon.EndTimeText = std::move(text);
  FEndTimeSetByUser = true;
  return true;
}

void TOptionModel::SetSource(TSourceContext source) {
  // A user's end time holds for every file; otherwise the window shows the
  // source's length, so a duration window with only a start runs to the end
  // ("0" when the file does not tell).
  if (!FEndTimeSetByUser)
    FCommon.EndTimeText =
        std::to_string(std::max<int64_t>(source.DurationMicroseconds, 0) / 1000000);
  FSourceContext = std::move(source);
}

} // namespace profiles
