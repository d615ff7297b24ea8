/*
 * Maps the command line's format name and its page choices onto the option model. ApplyChoices
 * resolves and selects the format, picks the page with ChoicePage, and passes each choice to
 * ApplyPageChoice. ApplyPageChoice finds the box by its own name or by an alias's kind, checks
 * TakesChoice, then matches the item with ItemIndex before calling SelectItem. The first error
 * stops the run, and the common choices are set only after every page choice succeeded.
 */
#include "cli/page_choices.h"

#include <QString>

#include <algorithm>

namespace cli {
namespace {

using profiles::TBox;
using profiles::TBoxKind;
using profiles::TPage;
using enum TBoxKind;

// Each kind appears in this table once, so AliasOf finds the single alias of a kind.
constexpr TChoiceAlias kAliases[] = {
    {"aspect", bkAspectRatio, "ratio", "Aspect ratio, e.g. 16:9."},
    {"frame-size", bkFrameSize, "WxH", "Frame size, e.g. 640x480."},
    {"video-bitrate", bkVideoBitRate, "item", "Video bit rate item of the page."},
    {"audio-bitrate", bkAudioBitRate, "kbit/s", "Audio bit rate, e.g. 128."},
    {"video-encoder", bkVideoEncoder, "name", "Video encoder, e.g. Xvid."},
    {"audio-encoder", bkAudioEncoder, "name", "Audio encoder, e.g. MP3."},
    {"sample-rate", bkAudioSampleRate, "Hz", "Audio sample rate, e.g. 44100."},
    {"channels", bkAudioChannel, "mono|stereo", "Audio channels."},
    {"norm", bkNorm, "auto|pal|ntsc", "TV norm of a VCD, SVCD or DVD job."},
    {"ipod-item", bkOptionItem, "N", "iPod profile: its number in the list (1-5) or its text."},
};

constexpr std::string_view kOtherName = "other";

// The comparison goes through QString with case folding, so non-ASCII letters also match whatever
// their case.
bool SameText(std::string_view a, std::string_view b) {
  return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
             .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                      Qt::CaseInsensitive) == 0;
}

// The boxes a choice can be given for.
std::string ChoicesOf(std::string_view modelFormatName, const TPage* page) {
  std::string text;
  if (page)
    for (const TBox& box : page->Boxes) {
      if (!TakesChoice(modelFormatName, box))
        continue;
      text += text.empty() ? "" : ", ";
      text += box.Name;
      if (const TChoiceAlias* alias = AliasOf(box.Kind))
        text += " (--" + std::string(alias->Name) + ")";
    }
  return text.empty() ? "none" : text;
}

// The item typed for the box: its text without regard to case; a frame
// size also by its first part ("640x480" for "640x480 - vga"); a profile
// item also by its number in the list.
int ItemIndex(const TBox& box, std::string_view typed) {
  const auto items = box.List->Items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string_view item = items[i];
    if (SameText(item, typed))
      return static_cast<int>(i);
    // For a frame size, the text before " - " is compared too, so "640x480 - vga" matches
    // "640x480". When there is no " - ", find gives npos and substr keeps the whole item.
    if (box.Kind == bkFrameSize && SameText(item.substr(0, item.find(" - ")), typed))
      return static_cast<int>(i);
  }
  if (box.Kind == bkOptionItem) {
    bool number = false;
    // A number is tried only when no item's text matched, so an item whose text is a number wins
    // over a position. With five items, "3" gives index 2.
    const int position =
        QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size())).toInt(&number);
    if (number && position >= 1 && position <= static_cast<int>(items.size()))
      return position - 1;
  }
  return -1;
}

std::string NumberedItems(const TBox& box) {
  std::string text;
  int number = 1;
  for (std::string_view item : box.List->Items)
    text += (text.empty() ? "" : ", ") + std::to_string(number++) + " " + std::string(item);
  return text;
}

std::string ApplyPageChoice(const TPageChoice& choice, std::string_view modelFormatName,
                            const TPage* page, profiles::TOptionModel& model) {
  // given repeats the option as typed, with "box=item" when a box was named, and it leads every
  // error.
  const std::string given =
      choice.Option + " " + (choice.Box.empty() ? choice.Item : choice.Box + "=" + choice.Item);
  const TBox* box = nullptr;
  if (!choice.Box.empty()) {
    box = profiles::FindBox(choice.Box);
    // A box named by its own name must belong to the format's page. A box of another page is
    // refused like an unknown name.
    if (!box || !page || &profiles::PageOf(*box) != page)
      box = nullptr;
  } else if (page) {
    const auto alias =
        std::ranges::find(kAliases, std::string_view(choice.Alias), &TChoiceAlias::Name);
    if (alias != std::end(kAliases))
      box = page->FindBox(alias->Kind);
  }
  if (box && !TakesChoice(modelFormatName, *box))
    box = nullptr;
  if (!box) {
    // An empty model name is the "other" job, so the error names it by that command-line name.
    const std::string format =
        modelFormatName.empty() ? std::string(kOtherName) : std::string(modelFormatName);
    return given + ": the " + format +
           " format has no such choice (its choices: " + ChoicesOf(modelFormatName, page) + ")";
  }
  const int index = ItemIndex(*box, choice.Item);
  if (index < 0) {
    if (box->Kind == bkOptionItem)
      return given + ": The choice '" + std::string(box->Name) + "' has no item '" + choice.Item +
             "' (items: " + NumberedItems(*box) + ")";
    // For other kinds, an unmatched item goes to the model's text form of SelectItem, and its
    // returned text follows given. The option-item box instead lists its items numbered, because a
    // number is accepted there too.
    return given + ": " + model.SelectItem(box->Name, choice.Item);
  }
  return model.SelectItem(box->Name, index);
}

void ApplyCommonChoices(const TBatchRequest& request, profiles::TOptionModel& model) {
  // Either bound turns the duration check on; a bound that is not given leaves its text untouched.
  if (request.StartSeconds || request.EndSeconds) {
    model.SetDurationChecked(true);
    if (request.StartSeconds)
      model.SetStartTimeText(std::to_string(*request.StartSeconds));
    if (request.EndSeconds)
      model.SetEndTimeText(std::to_string(*request.EndSeconds));
  }
  if (request.Volume) {
    model.SetAudioVolumeChecked(true);
    model.SetAudioVolumeText(std::to_string(*request.Volume));
  }
  model.SetOverwrite(request.Overwrite);
  model.SetCopyTimestamp(request.CopyTimestamp);
}

} // namespace

std::span<const TChoiceAlias> ChoiceAliases() {
  return kAliases;
}

const TChoiceAlias* AliasOf(TBoxKind kind) {
  const auto found = std::ranges::find(kAliases, kind, &TChoiceAlias::Kind);
  return found == std::end(kAliases) ? nullptr : &*found;
}

bool TakesChoice(std::string_view modelFormatName, const TBox& box) {
  return box.Read && (!modelFormatName.empty() || box.Kind == bkNorm);
}

std::optional<std::string> ModelFormatName(std::string_view commandLineName) {
  // "other" becomes the empty model name. Pages are searched before category buttons, so a page's
  // name wins when both have it.
  if (SameText(commandLineName, kOtherName))
    return std::string();
  for (const TPage& page : profiles::Pages())
    if (SameText(page.FormatName, commandLineName))
      return std::string(page.FormatName);
  for (const profiles::TCategoryButton& button : profiles::CategoryButtons())
    if (!button.FormatName.empty() && SameText(button.FormatName, commandLineName))
      return std::string(button.FormatName);
  return std::nullopt;
}

std::string CommandLineFormatNames() {
  std::string names;
  for (const TPage& page : profiles::Pages())
    names += std::string(page.FormatName) + ", ";
  for (const profiles::TCategoryButton& button : profiles::CategoryButtons())
    if (!button.FormatName.empty() && !button.Page())
      names += std::string(button.FormatName) + ", ";
  return names + std::string(kOtherName);
}

const TPage* ChoicePage(std::string_view modelFormatName) {
  // The empty name takes its choices from the DVD page's boxes.
  return profiles::FindPage(modelFormatName.empty() ? "dvd" : modelFormatName);
}

std::string ApplyChoices(const TBatchRequest& request, profiles::TOptionModel& model) {
  const std::optional<std::string> format = ModelFormatName(request.FormatName);
  if (!format)
    return "Unknown format '" + request.FormatName + "'; the formats are " +
           CommandLineFormatNames();
  model.SelectFormat(*format);
  const TPage* page = ChoicePage(*format);
  for (const TPageChoice& choice : request.Choices)
    if (std::string error = ApplyPageChoice(choice, *format, page, model); !error.empty())
      return error;
  // This format has no default item. After its choices are applied, a job with no item selected is
  // refused, and the error lists the numbered items.
  if (*format == "ipod" && model.SelectedIndex("ipodoptionitem") < 0) {
    const TBox& box = *profiles::FindBox("ipodoptionitem");
    return "The ipod format needs its profile: --ipod-item N (items: " + NumberedItems(box) + ")";
  }
  ApplyCommonChoices(request, model);
  return {};
}

} // namespace cli
