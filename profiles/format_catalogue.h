// The output format catalogue: the formats a user can pick, the choice boxes
// of each format's page with their item lists and initial selections, the
// choices shared by every format, and the encoder names the choices stand
// for. It is fixed data, declared once here; the option window builds its
// pages and the command line its format list by walking these tables, and
// the option model (option_model.h) reads the boxes back by the same rows.
#pragma once

#include "converter/disc_target.h"

#include <span>
#include <string>
#include <string_view>

namespace profiles {

// One list of items that a choice box shows.
struct TItemList {
  std::string_view Name; // "Frame sizes"
  std::span<const std::string_view> Items;

  // The item's position, -1 when the list does not hold it.
  int IndexOf(std::string_view item) const;
};

// What a box's items stand for; the page readers find a page's boxes by it.
enum class TBoxKind {
  bkAspectRatio,
  bkFrameSize,
  bkVideoBitRate,
  bkAudioBitRate,
  bkVideoEncoder,
  bkAudioEncoder,
  bkAudioSampleRate,
  bkAudioChannel,
  bkNorm,
  bkOptionItem, // the iPod page's profile list
};

// A drop-down choice box of a page.
struct TBox {
  std::string_view Name;  // "vcdAudioSampleRate": unique over all pages
  std::string_view Label; // the text beside the box on the page
  const TItemList* List;
  std::string_view Initial; // the item selected at first; empty: no item, an empty text
  TBoxKind Kind;
  // A page reader takes the box over into the job. A box that is not read is
  // shown disabled and its value never reaches a job.
  bool Read;

  // Position of Initial in the list, -1 for none.
  int InitialIndex() const;
};

// How a page's choices become job settings (the option model applies it).
enum class TPageReader {
  prNone,   // the page is shown only
  prCommon, // channels, sample rate, frame size (where its box is read), volume,
            // aspect, bit rates and encoders from the page's read boxes
  pr3gp,    // reads nothing: 3GP settings are fixed
  prIpod,   // codecs, size, bit rate and suffix from the chosen profile item
  prMp3,    // the common reader over the MP3 page's boxes, then copy timestamps
};

// A format's page of the option window.
struct TPage {
  std::string_view Caption;    // "RM10", "iPod"
  std::string_view FormatName; // "rm10": the name SelectFormat takes
  TPageReader Reader;
  std::span<const TBox> Boxes;

  // The page's box of that kind, or nullptr.
  const TBox* FindBox(TBoxKind kind) const;
};

// A category button of the window (in window order). Its caption label,
// named like the button followed by "1", has the same effect when clicked.
struct TCategoryButton {
  std::string_view Name;       // "btnConvertRM"
  std::string_view Caption;    // "RM"
  std::string_view FormatName; // "rm10"; empty for OTHEN (a DVD job)

  std::string CaptionLabelName() const { return std::string(Name) + "1"; }
  // The page it shows; nullptr for the page-less MPEG and OTHEN buttons.
  const TPage* Page() const;
};

enum class TCommonControlKind { ccGroup, ccCheckBox, ccEdit };

// The choices shared by every format. They sit on the VCD page at first and
// move onto the SVCD or DVD page when that page is selected.
struct TCommonControl {
  std::string_view Name; // "chkDuration"
  TCommonControlKind Kind;
  std::string_view Caption;   // a group's or check box's caption, an edit's label; may be empty
  std::string_view Group;     // the group it sits in; empty: on the page itself
  std::string_view Initial;   // an edit's first text (check boxes start unchecked)
  std::string_view EnabledBy; // an edit's check box: the edit is settable while it is checked
};

enum class TEncoderKind { ekVideo, ekAudio };

// An encoder box's display name and the engine's encoder for it.
struct TEncoderName {
  TEncoderKind Kind;
  std::string_view DisplayName; // "XviD"
  std::string_view EngineName;  // "libxvid"
  std::string_view Tag = {};    // the stream's four-character code; empty: the container's
};

// Settings a format sets by itself, whatever its page shows. A number of -1
// and an empty text set nothing.
struct TFormatSettings {
  std::string_view OutputFormat = {};
  std::string_view VideoCodec = {};
  std::string_view AudioCodec = {};
  int AudioChannels = -1;
  int AudioSampleRate = -1;
  // Sample rates the format takes as they are; any other rate becomes
  // AudioSampleRate. Empty: AudioSampleRate (if set) always applies.
  std::span<const int> KeptSampleRates = {};
  int AudioBitRate = -1; // bits/s
  std::string_view FrameRate = {};
  std::string_view FrameSize = {};
  bool DisableVideo = false;
};

// The disc standard a format's jobs are made to (a target preset of the
// engine).
using converter::TTarget;

// One output format: everything a job of it gets. The format names are
// those SelectFormat and the category buttons take; OTHEN's is empty.
struct TOutputFormat {
  std::string_view Name; // "rm10"
  // The page whose choices its reader takes over; nullptr: none.
  const TPage* Page;
  // The end of its output file names. A disc target's names end with the
  // norm's ending after it ("_pal.mpg", "_ntsc.mpg", "_auto.mpg"); the
  // iPod page's reader gives ".ipod.mp4" once a profile is chosen.
  std::string_view Suffix;
  TFormatSettings Settings = {};
  TTarget Target = TTarget::tgNone;
  // The Norm box that gives a disc target's norm.
  std::string_view NormBox = {};
};

// An item of the iPod page's profile list and what it asks for.
struct TIpodOption {
  std::string_view Text; // "MP3G4 QVGA/192kbps"
  std::string_view VideoCodec;
  std::string_view AudioCodec;
  std::string_view FrameSize;
  int VideoBitRateKbps; // the figure in the item's text
};

// The AAC encoder wherever the catalogue asks for AAC: the libraries' own
// "aac" (the external "libfaac" no longer exists).
inline constexpr std::string_view kAacEncoder = "aac";

// The suffix an iPod job gets once a profile item is chosen.
inline constexpr std::string_view kIpodSuffix = ".ipod.mp4";

// The window's own texts.
inline constexpr std::string_view kWindowCaption = "Output Option";
inline constexpr std::string_view kWindowHeading = "Output Options";
inline constexpr std::string_view kSourceCaption = " Source: ";
inline constexpr std::string_view kFileNameLabel = "Input File Name:";
inline constexpr std::string_view kFileSizeLabel = "Size:";
inline constexpr std::string_view kOutputDirectoryCaption = " Output Directory: ";

// The tables, each in the order the window shows it.
std::span<const TItemList* const> ItemLists();
std::span<const TPage> Pages();
std::span<const TCategoryButton> CategoryButtons();
std::span<const TCommonControl> CommonControls();
std::span<const TEncoderName> EncoderNames();
// Every output format, the pages' in page order, then MPEG and OTHEN.
std::span<const TOutputFormat> OutputFormats();
std::span<const TIpodOption> IpodOptions();

// Look-ups. Page captions and format names compare without regard to case.
const TPage* FindPage(std::string_view caption);
// The format of the name (blanks around it ignored); nullptr for a name the
// catalogue does not hold.
const TOutputFormat* FindFormat(std::string_view name);
// The ends its jobs' file names can have, as a user reads them: ".rm",
// "_dvd_pal.mpg, _dvd_ntsc.mpg or _dvd_auto.mpg".
std::string SuffixText(const TOutputFormat& format);
// A disc target's file name ending for a norm of its Norm box: "_pal.mpg".
std::string TargetSuffixEnd(converter::TTargetNorm norm);
const TBox* FindBox(std::string_view boxName);
// The page a box belongs to.
const TPage& PageOf(const TBox& box);
const TCategoryButton* FindCategoryButton(std::string_view nameOrCaptionLabel);
const TCommonControl* FindCommonControl(std::string_view name);
// The engine's encoder for an encoder box's text (compared in lower case);
// empty for "Auto" and every name the table does not hold.
std::string_view EngineEncoderName(TEncoderKind kind, std::string_view displayName);
// The row of an encoder box's text; nullptr for "Auto" and every name the
// table does not hold.
const TEncoderName* FindEncoderName(TEncoderKind kind, std::string_view displayName);

} // namespace profiles
