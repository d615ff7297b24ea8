// The option window's choices as a command line gives them: the format by
// its name, page boxes by their own name or by an alias for the kind of
// box, and the common choices. Each is checked against the catalogue, and
// an error names what the format allows.
#pragma once

#include "cli/batch_request.h"
#include "profiles/format_catalogue.h"
#include "profiles/option_model.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cli {

// An option that stands for the box of one kind on the chosen format's page.
struct TChoiceAlias {
  std::string_view Name; // the option without its dashes: "audio-bitrate"
  profiles::TBoxKind Kind;
  std::string_view ValueName;
  std::string_view Description;
};
std::span<const TChoiceAlias> ChoiceAliases();
const TChoiceAlias* AliasOf(profiles::TBoxKind kind);

// The format named on the command line ("other" is the OTHEN button's DVD
// job): its name in the option model, or nothing for an unknown name.
std::optional<std::string> ModelFormatName(std::string_view commandLineName);
// Every name -f takes, in the catalogue's order: "vcd, svcd, ..., mpeg, other".
std::string CommandLineFormatNames();
// The page whose read boxes a job of the format takes its choices from:
// its own page, the DVD page for OTHEN, none for MPEG.
const profiles::TPage* ChoicePage(std::string_view modelFormatName);
// Whether a job of the format takes the choice of a box of that page: a
// box its page reader reads; of the DVD page an OTHEN job reads only the
// norm.
bool TakesChoice(std::string_view modelFormatName, const profiles::TBox& box);

// Selects the format and applies the page and common choices; an empty
// text when done, otherwise what is wrong (the model may then be half set).
std::string ApplyChoices(const TBatchRequest& request, profiles::TOptionModel& model);

} // namespace cli
