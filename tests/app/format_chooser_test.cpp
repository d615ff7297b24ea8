/*
 * Tests the format chooser. FormatGroups lists each profile page's format once, plus "mpeg".
 * ShownFormat reads a TOptionModel after button clicks and menu choices. It reports the pressed
 * button, the page, the menu choice, or a note when no page is shown, and any page it reports must
 * match the model's current format.
 */
#include "app/format_chooser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Counts how many times each format name appears across all menu groups.
TEST(FormatChooser, TheMenuHoldsEveryPageOnceAndMpeg) {
  std::map<std::string, int> listed;
  for (const app::TFormatGroup& group : app::FormatGroups()) {
    for (const std::string_view format : group.FormatNames) {
      ++listed[std::string(format)];
    }
  }
  for (const profiles::TPage& page : profiles::Pages()) {
    // operator[] inserts a zero count for a page missing from the menu. The erase below removes
    // that entry again.
    EXPECT_EQ(listed[std::string(page.FormatName)], 1) << page.FormatName;
    listed.erase(std::string(page.FormatName));
  }
  // Once every page name is erased, only names without a page of their own are left, and "mpeg"
  // must be the single one.
  EXPECT_EQ(listed, (std::map<std::string, int>{{"mpeg", 1}}));
}

TEST(FormatChooser, WhatIsShownIsWhatWillBeMade) {
  profiles::TOptionModel model; // RM at first
  // A step with neither button nor menu only checks the state before any input. Steps run in order
  // on one model, so each step starts where the previous one left off.
  const struct {
    const char* button;  // a category button's click, or
    const char* menu;    // a menu choice
    const char* pressed; // "" none
    const char* page;    // "" a note
    const char* menuChoice;
    const char* noteHolds;
  } steps[] = {
      {nullptr, nullptr, "btnConvertRM", "RM10", "", ""},
      {nullptr, "mp3", "", "MP3", "MP3", ""},
      {nullptr, "ipod", "", "iPod", "iPod", ""},
      {"btnConvertMPEG", nullptr, "btnConvertMPEG", "", "", "name(new).mpeg"},
      {nullptr, "dvd", "", "DVD", "DVD", ""},
      {"btnConvertDVD", nullptr, "btnConvertDVD", "DVD", "", ""},
      {"btnConvertOther", nullptr, "btnConvertOther", "", "", "name(new)__auto.mpg"},
      {nullptr, "mpeg", "", "", "MPEG", "MPEG-1 video"},
      {nullptr, "rm10", "", "RM10", "RM10", ""},
      {"btnConvertRM", nullptr, "btnConvertRM", "RM10", "", ""},
  };
  for (const auto& step : steps) {
    // Used as the label in failure output.
    const std::string name = step.button ? step.button : step.menu ? step.menu : "initial";
    if (step.button) {
      ASSERT_TRUE(model.CategoryButtonClick(step.button));
    } else if (step.menu) {
      app::ChooseFromMenu(model, step.menu);
    }
    // Example: after btnConvertMPEG no page is shown, and the note must contain "name(new).mpeg".
    const app::TShownFormat shown = app::ShownFormat(model);
    EXPECT_EQ(shown.PressedButton ? std::string(shown.PressedButton->Name) : "", step.pressed)
        << name;
    EXPECT_EQ(shown.Page ? std::string(shown.Page->Caption) : "", step.page) << name;
    // When a page is shown, its format must be the model's current format and the note must be
    // empty. When no page is shown, the note carries the information instead.
    if (shown.Page) {
      EXPECT_EQ(shown.Page->FormatName, model.FormatName()) << name;
      EXPECT_TRUE(shown.Note.empty()) << name;
    } else {
      EXPECT_NE(shown.Note.find(step.noteHolds), std::string::npos) << name << ": " << shown.Note;
    }
    // After a button click the expected menu choice is empty, as the table shows.
    EXPECT_EQ(shown.MenuChoice, step.menuChoice) << name;
  }
}

// The previous test's btnConvertOther note names "__auto.mpg". Setting devNorm to NTSC must show
// up in both the norm text and the output suffix.
TEST(FormatChooser, OthenTellsTheNormOfTheDvdPage) {
  profiles::TOptionModel model;
  ASSERT_TRUE(model.CategoryButtonClick("btnConvertOther"));
  // An empty return means SelectItem accepted the choice.
  ASSERT_EQ(model.SelectItem("devNorm", "NTSC"), "");
  const app::TShownFormat shown = app::ShownFormat(model);
  EXPECT_NE(shown.Note.find("(now NTSC)"), std::string::npos) << shown.Note;
  EXPECT_NE(shown.Note.find("__ntsc.mpg"), std::string::npos) << shown.Note;
}

} // namespace
