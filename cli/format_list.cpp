#include "cli/format_list.h"

#include "cli/page_choices.h"
#include "profiles/format_catalogue.h"

namespace cli {
namespace {

std::string ItemsOf(const profiles::TBox& box) {
  std::string text;
  int number = 1;
  for (std::string_view item : box.List->Items) {
    text += text.empty() ? "" : " | ";
    if (box.Kind == profiles::TBoxKind::bkOptionItem)
      text += std::to_string(number++) + " ";
    text += item;
  }
  return text;
}

std::string ChoiceLines(std::string_view modelFormatName, const profiles::TPage& page) {
  std::string text;
  for (const profiles::TBox& box : page.Boxes) {
    // An OTHEN job reads only the DVD page's norm.
    if (!box.Read || (modelFormatName.empty() && box.Kind != profiles::TBoxKind::bkNorm))
      continue;
    text += "    " + std::string(box.Name);
    if (const TChoiceAlias* alias = AliasOf(box.Kind))
      text += " (--" + std::string(alias->Name) + ")";
    text += ": " + ItemsOf(box) +
            "; default: " + (box.Initial.empty() ? std::string("none") : std::string(box.Initial)) +
            "\n";
  }
  return text.empty() ? "    no choices\n" : text;
}

} // namespace

std::string FormatListText() {
  std::string text = "Formats (-f NAME), the end of their output file names and their choices "
                     "(--set BOX=ITEM or the option shown):\n";
  for (const profiles::TPage& page : profiles::Pages())
    text += "\n" + std::string(page.FormatName) + "  " + std::string(page.Suffix) + "\n" +
            ChoiceLines(page.FormatName, page);
  for (const profiles::TCategoryButton& button : profiles::CategoryButtons())
    if (!button.FormatName.empty() && !button.Page())
      text += "\n" + std::string(button.FormatName) + "  ." + std::string(button.FormatName) +
              "\n    no choices\n";
  const profiles::TPage& dvd = *ChoicePage("");
  text += "\nother  a DVD job: " + std::string(dvd.Suffix) + "\n" + ChoiceLines("", dvd);
  return text;
}

} // namespace cli
