/*
 * Answers the option window's format questions from fixed menu groups and the option model.
 * Captions come from the catalogue's pages, then the category buttons; a menu choice goes straight
 * to the model; ShownFormat picks the pressed button or menu caption, then either the format's
 * page or, for an empty name (the DVD job) or another page-less format, a note built from the
 * model's state.
 */
#include "app/format_chooser.h"

#include "platform/text_rules.h"

#include <algorithm>
#include <cctype>

namespace app {

namespace {

constexpr std::string_view kVideoFiles[] = {"avi", "mp4",  "mov",  "mkv",  "ogg", "flv", "wmv",
                                            "swf", "rm10", "rm20", "mpeg", "m1v", "m2v"};
constexpr std::string_view kDevicesAndDiscs[] = {"dvd", "vcd", "svcd", "ipod", "psp", "3gp"};
constexpr std::string_view kAudioOnly[] = {"mp3", "aac", "ac3", "mp2", "wav", "wma"};

constexpr TFormatGroup kGroups[] = {
    {"Video files", kVideoFiles},
    {"Devices and discs", kDevicesAndDiscs},
    {"Audio only", kAudioOnly},
};

// The DVD page's norm as it ends the file names ("auto", "pal", "ntsc").
std::string DvdNormName(const profiles::TOptionModel& model) {
  // A missing page or box, or an empty box text, reads "auto"; a text such as "PAL" becomes "pal".
  const profiles::TPage* dvd = profiles::FindPage("dvd");
  const profiles::TBox* norm = dvd ? dvd->FindBox(profiles::TBoxKind::bkNorm) : nullptr;
  const std::string_view text = norm ? model.BoxText(norm->Name) : std::string_view{};
  return text.empty() ? "auto" : platform::LowerCase(text);
}

} // namespace

std::span<const TFormatGroup> FormatGroups() {
  return kGroups;
}

std::string FormatCaption(std::string_view formatName) {
  if (const profiles::TPage* page = profiles::FindPage(formatName)) {
    return std::string(page->Caption);
  }
  // Without a page, the lowercased name is matched against the buttons; failing both it is its own
  // caption, so an unlisted "XYZ" reads "xyz".
  for (const profiles::TCategoryButton& button : profiles::CategoryButtons()) {
    if (button.FormatName == platform::LowerCase(formatName)) {
      return std::string(button.Caption);
    }
  }
  return platform::LowerCase(formatName);
}

void ChooseFromMenu(profiles::TOptionModel& model, std::string_view formatName) {
  model.SelectFormat(formatName);
}

TShownFormat ShownFormat(const profiles::TOptionModel& model) {
  TShownFormat shown;
  const std::string& format = model.FormatName();
  // The pressed button counts only when it stands for the model's format; otherwise the menu's
  // button shows the format's caption.
  if (model.PressedButton().FormatName == format) {
    shown.PressedButton = &model.PressedButton();
  } else {
    shown.MenuChoice = FormatCaption(format);
  }
  shown.Page = format.empty() ? nullptr : profiles::FindPage(format);
  if (shown.Page != nullptr) {
    return shown;
  }
  if (format.empty()) {
    // With the norm "pal" the note says PAL and names the files name(new)__pal.mpg.
    const std::string norm = DvdNormName(model);
    shown.NoteCaption = "OTHEN";
    shown.Note = "A DVD job: MPEG-2 video and AC-3 audio in a DVD program stream, sized and "
                 "timed for the norm chosen on the DVD page (now " +
                 std::string(norm == "auto"  ? "Auto: PAL or NTSC by the input's frame rate"
                             : norm == "pal" ? "PAL"
                                             : "NTSC") +
                 ").\nThe files are named name(new)__" + norm + ".mpg.";
  } else if (format == "mpeg") {
    shown.NoteCaption = FormatCaption(format);
    shown.Note = "MPEG-1 video and MPEG audio layer 2 in an MPEG program stream, at the "
                 "input's picture size and frame rate.\nThe files are named name(new)." +
                 format + ".";
  } else {
    shown.NoteCaption = FormatCaption(format);
    shown.Note =
        "The container and its usual codecs follow the file name's ending, ." + format + ".";
  }
  return shown;
}

} // namespace app
