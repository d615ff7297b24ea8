// The option window's way to every format: the ten category buttons reach
// a few formats, the "More formats" menu reaches every page of the
// catalogue, grouped as a user thinks of them, and what the window shows
// always says what will be made: a format's own page, or, for the formats
// without a page (MPEG, and OTHEN's DVD job), a note of what they produce.
//
// It reads and drives the option model (profiles/option_model.h); the
// window only shows what it answers. Main thread only, like the model.
#pragma once

#include "profiles/option_model.h"

#include <span>
#include <string>
#include <string_view>

namespace app {

inline constexpr char kMoreFormatsCaption[] = "More formats";

// One group of the "More formats" menu and its formats, by format name.
struct TFormatGroup {
  std::string_view Caption; // "Audio only"
  std::span<const std::string_view> FormatNames;
};

// The groups in menu order; together they hold every page of the catalogue
// once, and MPEG ("mpeg").
std::span<const TFormatGroup> FormatGroups();

// A menu entry's text: the page's caption ("iPod"), "MPEG" for "mpeg".
std::string FormatCaption(std::string_view formatName);

// What the window shows for the model's format.
struct TShownFormat {
  // The category button shown pressed, or nullptr when the format was
  // chosen from the menu and no button stands for it.
  const profiles::TCategoryButton* PressedButton = nullptr;
  // The page of the format's choices, or nullptr for a format without one.
  const profiles::TPage* Page = nullptr;
  // For a format without a page: its caption and what it makes.
  std::string NoteCaption;
  std::string Note;
  // The format chosen from the menu, for the menu's button ("" otherwise).
  std::string MenuChoice;
};

// Chooses a format from the menu: the model selects it, and no category
// button stands pressed unless it selects the same format.
void ChooseFromMenu(profiles::TOptionModel& model, std::string_view formatName);

TShownFormat ShownFormat(const profiles::TOptionModel& model);

} // namespace app
