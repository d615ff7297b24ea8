/*
 * Builds the --list-formats text, one entry per format. The catalogue's pages come first, then
 * each category button that has a format name but no page, then the DVD job "other". Each entry
 * gives the name, the output name ends that a fresh option model produces for the format, and the
 * boxes that take a choice, with their items, alias and default.
 */
#include "cli/format_list.h"

#include "cli/page_choices.h"
#include "profiles/format_catalogue.h"
#include "profiles/option_model.h"

#include <vector>

namespace cli {
namespace {

using profiles::TBoxKind;

std::string ItemsOf(const profiles::TBox& box) {
  std::string text;
  int number = 1;
  for (std::string_view item : box.List->Items) {
    text += text.empty() ? "" : " | ";
    // Option-item boxes number their items from 1, as in "1 A | 2 B".
    if (box.Kind == TBoxKind::bkOptionItem)
      text += std::to_string(number++) + " ";
    text += item;
  }
  return text;
}

std::string ChoiceLines(std::string_view modelFormatName, const profiles::TPage* page) {
  std::string text;
  if (page)
    for (const profiles::TBox& box : page->Boxes) {
      if (!TakesChoice(modelFormatName, box))
        continue;
      text += "    ";
      text += box.Name;
      if (const TChoiceAlias* alias = AliasOf(box.Kind)) {
        text += " (--";
        text += alias->Name;
        text += ")";
      }
      text += ": ";
      text += ItemsOf(box);
      text += "; default: ";
      text += box.Initial.empty() ? std::string_view("none") : box.Initial;
      text += "\n";
    }
  // A missing page, or one with no box that takes a choice, gives the single line "no choices".
  return text.empty() ? "    no choices\n" : text;
}

// The ends of the file names that jobs of the format get, asked of the
// option model that names the outputs, so the list always tells what is
// written: one end per norm where the job takes a norm ("a, b or c").
std::string WrittenSuffixes(std::string_view modelFormatName, const profiles::TPage* page) {
  profiles::TOptionModel model;
  model.SelectFormat(modelFormatName);
  const profiles::TBox* norm = nullptr;
  if (page)
    for (const profiles::TBox& box : page->Boxes) {
      // The loop keeps the last norm box that takes a choice.
      if (box.Kind == TBoxKind::bkNorm && TakesChoice(modelFormatName, box))
        norm = &box;
      // A profile list has no item at first; every item gets the same end.
      if (box.Kind == TBoxKind::bkOptionItem && box.Read)
        model.SelectItem(box.Name, 0);
    }
  // Without a norm the format has one end, from the model as selected so far.
  if (!norm)
    return model.BuildOutputOptions(modelFormatName).FileSuffix;
  std::vector<std::string> ends;
  for (std::size_t i = 0; i < norm->List->Items.size(); ++i) {
    model.SelectItem(norm->Name, static_cast<int>(i));
    ends.push_back(model.BuildOutputOptions(modelFormatName).FileSuffix);
  }
  std::string text;
  // Uses ", " between ends but " or " before the last, so three ends read "a, b or c" and two read
  // "a or b".
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (i > 0)
      text += i + 1 == ends.size() ? " or " : ", ";
    text += ends[i];
  }
  return text;
}

std::string FormatEntry(std::string_view commandLineName, std::string_view modelFormatName,
                        std::string_view description) {
  const profiles::TPage* page = ChoicePage(modelFormatName);
  std::string text = "\n";
  text += commandLineName;
  text += "  ";
  text += description;
  text += WrittenSuffixes(modelFormatName, page);
  text += "\n";
  text += ChoiceLines(modelFormatName, page);
  return text;
}

} // namespace

std::string FormatListText() {
  std::string text = "Formats (-f NAME), the end of their output file names and their choices "
                     "(--set BOX=ITEM or the option shown):\n";
  for (const profiles::TPage& page : profiles::Pages())
    text += FormatEntry(page.FormatName, page.FormatName, "");
  for (const profiles::TCategoryButton& button : profiles::CategoryButtons())
    if (!button.FormatName.empty() && !button.Page())
      text += FormatEntry(button.FormatName, button.FormatName, "");
  // The DVD job is listed as "other" with an empty model format name, and its description comes
  // before its ends.
  text += FormatEntry("other", "", "a DVD job: ");
  return text;
}

} // namespace cli
