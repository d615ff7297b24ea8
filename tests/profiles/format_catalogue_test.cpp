/*
 * Checks the format catalogue's static tables against what the conversion window shows: item
 * lists, pages and their boxes, category buttons, the encoder-name mapping, output formats and the
 * common controls. Each test looks entries up through the catalogue's own finders (ListNamed,
 * FindPage, FindBox, FindCategoryButton, FindFormat, FindCommonControl) and compares them with
 * literal rows. Lookups return pointers into the tables, so most checks compare addresses as well
 * as values. Totals and uniqueness checks make an added, dropped or duplicated entry fail even
 * where every named row still matches.
 */
#include "profiles/format_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace profiles;

// Searches ItemLists() in order for an exact Name match; it throws rather than returning something
// invalid, so a misspelt list name in a case fails the test and names the list.
const TItemList& ListNamed(std::string_view name) {
  for (const TItemList* list : ItemLists())
    if (list->Name == name)
      return *list;
  throw std::out_of_range("no list " + std::string(name));
}

// Each case pins a list's size and one item at one index, so both reordering and resizing a list
// are caught.
TEST(FormatCatalogue, ListsHoldTheirItemsInOrder) {
  struct TCase {
    std::string_view List;
    size_t Size;
    int Index;
    std::string_view Item;
  };
  // Some lists get more than one row to pin both ends: "Frame sizes" has 29 items, so index 0 is
  // its first and index 28 its last, "1920x1080 - hd1080".
  const TCase cases[] = {
      {"Frame sizes", 29, 0, "Auto - Original"},
      {"Frame sizes", 29, 27, "1280x720 - hd720"},
      {"Frame sizes", 29, 28, "1920x1080 - hd1080"},
      {"3GP frame sizes", 1, 0, "128x96"},
      {"Sample rates", 4, 2, "44100"},
      {"AVI sample rates", 4, 1, "24000"},
      {"FLV sample rates", 1, 0, "22050"},
      {"Audio bit rates", 9, 7, "128"},
      {"3GP audio bit rates", 13, 12, "448"},
      {"Video bit rates", 8, 0, "23.976"},
      {"Video bit rates", 8, 7, "59.94"},
      {"3GP video bit rates", 1, 0, "200"},
      {"Aspect ratios", 5, 4, "47:20"},
      {"Video encoders", 3, 1, "XviD"},
      {"AVI video encoders", 12, 9, "huffYUV"},
      {"Audio encoders", 5, 4, "MP3"},
      {"AVI audio encoders", 5, 4, "Wav"},
      {"Channels", 2, 1, "Stereo"},
      {"Norms", 3, 2, "NTSC"},
      {"iPod items", 5, 1, "MP3G4 QVGA/384bps"},
      {"iPod items", 5, 4, "MP3G4 544 *416/2000kbps"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.List);
    const TItemList& list = ListNamed(c.List);
    // ASSERT ends the whole test when a size differs, so Items[c.Index] is never read past the end
    // of a shorter list.
    ASSERT_EQ(list.Items.size(), c.Size);
    EXPECT_EQ(list.Items[c.Index], c.Item);
  }
  // The cases name 17 distinct lists, so with this total every list of the catalogue has at least
  // one row above.
  EXPECT_EQ(ItemLists().size(), 17u);
}

TEST(FormatCatalogue, PagesInWindowOrderWithTheirReaders) {
  using enum TPageReader;
  struct TCase {
    std::string_view Caption, FormatName;
    TPageReader Reader;
  };
  const TCase expected[] = {
      {"VCD", "vcd", prCommon}, {"SVCD", "svcd", prCommon}, {"DVD", "dvd", prCommon},
      {"3GP", "3gp", pr3gp},    {"AVI", "avi", prCommon},   {"FLV", "flv", prNone},
      {"iPod", "ipod", prIpod}, {"MKV", "mkv", prNone},     {"MOV", "mov", prNone},
      {"MP4", "mp4", prNone},   {"OGG", "ogg", prNone},     {"PSP", "psp", prNone},
      {"RM10", "rm10", prNone}, {"RM20", "rm20", prNone},   {"SWF", "swf", prNone},
      {"WMV", "wmv", prNone},   {"M1V", "m1v", prNone},     {"M2V", "m2v", prNone},
      {"AAC", "aac", prNone},   {"AC3", "ac3", prNone},     {"MP2", "mp2", prNone},
      {"MP3", "mp3", prMp3},    {"WAV", "wav", prNone},     {"WMA", "wma", prNone},
  };
  // Asserted first so that Pages()[i] below stays in range.
  ASSERT_EQ(Pages().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const TPage& page = Pages()[i];
    EXPECT_EQ(page.Caption, expected[i].Caption);
    EXPECT_EQ(page.FormatName, expected[i].FormatName);
    EXPECT_EQ(page.Reader, expected[i].Reader) << page.Caption;
    // Pointer identity: the lookup must return the element in Pages() itself, not an equal copy.
    EXPECT_EQ(FindPage(page.FormatName), &page);
  }
  // Index 6 is the iPod row, whose format name is "ipod", so FindPage matches regardless of letter
  // case.
  EXPECT_EQ(FindPage("IPOD"), &Pages()[6]);
  // "mpeg" is a format with no page of its own, so even a known format name can find nothing here.
  EXPECT_EQ(FindPage("mpeg"), nullptr);
  EXPECT_EQ(FindPage(""), nullptr);
}

// The window builds every page from these rows: each box needs a list, an
// initial selection from that list, and a name no other box has.
TEST(FormatCatalogue, EveryBoxResolvesToItsListAndInitialItem) {
  // Collects every box name across all pages; a false .second from insert marks a name already
  // used on any page.
  std::set<std::string_view> names;
  for (const TPage& page : Pages()) {
    for (const TBox& box : page.Boxes) {
      SCOPED_TRACE(box.Name);
      ASSERT_NE(box.List, nullptr);
      // The list must be one of the catalogue's own lists, compared by address.
      EXPECT_TRUE(std::ranges::find(ItemLists(), box.List) != ItemLists().end());
      // An empty Initial means no initial selection and must give a negative index; a non-empty
      // one must resolve, so an initial item misspelt against its list fails here
      // (aviAudioSampleRate has an empty Initial).
      EXPECT_EQ(box.InitialIndex() >= 0, !box.Initial.empty());
      EXPECT_TRUE(names.insert(box.Name).second) << "named twice";
      EXPECT_EQ(FindBox(box.Name), &box);
      // PageOf must map each box back to the page that holds it.
      EXPECT_EQ(&PageOf(box), &page);
      // FindBox by kind returns the first match, so it lands on this box only if no other box on
      // the page has the same kind.
      EXPECT_EQ(page.FindBox(box.Kind), &box) << "two boxes of one kind on " << page.Caption;
      // A page without reader shows its boxes only.
      if (page.Reader == TPageReader::prNone || page.Reader == TPageReader::pr3gp) {
        // pr3gp pages are held to this too, so Read may be set only on prCommon, prIpod and prMp3
        // pages.
        EXPECT_FALSE(box.Read);
      }
    }
  }
}

// Labels are compared exactly, trailing space included, as for gpAudioSampleRate.
TEST(FormatCatalogue, BoxesCarryTheirLabelListInitialAndReadMark) {
  struct TCase {
    std::string_view Name, Label, List, Initial;
    bool Read;
  };
  const TCase cases[] = {
      {"vcdFrameSize", "Frame Size", "Frame sizes", "Auto - Original", false},
      {"vcdAudioSampleRate", "Audio Sample Rate (Hz)", "Sample rates", "44100", false},
      {"vcdVideoEncoder", "VideoEncoder", "Video encoders", "Auto", false},
      {"vcdAspectRatio", "Aspect Ratio", "Aspect ratios", "Auto", true},
      {"svcdFrameSize", "Frame Size", "Frame sizes", "Auto - Original", false},
      {"svcdNorm", "Norm", "Norms", "Auto", true},
      {"devNorm", "Norm", "Norms", "Auto", true},
      {"dvdAudioChannel", "Audio Channel", "Channels", "Mono", false},
      {"gpAudioSampleRate", "Audio Sample Rate (Hz) ", "Sample rates", "44100", false},
      {"gpAudioBitRate", "Audio Bit Rate", "3GP audio bit rates", "32", false},
      {"aviAudioSampleRate", "Audio Sample Rate (Hz)", "AVI sample rates", "", true},
      {"aviFrameSize", "Frame Size", "Frame sizes", "Auto - Original", false},
      {"aviVideoEncoder", "VideoEncoder", "AVI video encoders", "Auto", true},
      {"flvAudioSampleRate", "Audio Sample Rate (Hz)", "FLV sample rates", "", false},
      {"ipodoptionitem", "Option Items", "iPod items", "", true},
      {"mkvVideoEncoder", "Video Encoder", "Video encoders", "Auto", false},
      {"mp4VideoEncoder", "Video Bit Rate", "Video bit rates", "25", false},
      {"mp4AudioEncoder", "Audio Bit Rate", "Audio bit rates", "128", false},
      {"movAudioSampleRate", "Audio Sample Rate (Hz)", "Sample rates", "44100", false},
      {"oggAudioEncoder", "AudioEncoder", "Audio encoders", "Auto", false},
      {"wmaFrameSize", "Frame Size", "Frame sizes", "Auto - Original", false},
      {"aacAspectRatio", "Aspect Ratio", "Aspect ratios", "Auto", false},
      {"mp3AudioChannel", "Audio Channel", "Channels", "Mono", true},
      {"mp3AudioEncoder", "AudioEncoder", "Audio encoders", "Auto", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBox* box = FindBox(c.Name);
    // Asserted before box is dereferenced below.
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Label, c.Label);
    EXPECT_EQ(box->List->Name, c.List);
    EXPECT_EQ(box->Initial, c.Initial);
    EXPECT_EQ(box->Read, c.Read);
  }
  // A name that is not a box name must give null rather than a near match.
  EXPECT_EQ(FindBox("dvdNorm"), nullptr);
}

TEST(FormatCatalogue, PagesHoldTheirBoxCounts) {
  const std::pair<std::string_view, size_t> counts[] = {
      {"VCD", 9},  {"SVCD", 9}, {"DVD", 9}, {"3GP", 5}, {"AVI", 8}, {"FLV", 1},
      {"iPod", 1}, {"MKV", 2},  {"MOV", 5}, {"MP4", 3}, {"OGG", 2}, {"PSP", 3},
      {"RM10", 1}, {"RM20", 1}, {"SWF", 7}, {"WMV", 7}, {"M1V", 7}, {"M2V", 7},
      {"AAC", 3},  {"AC3", 3},  {"MP2", 3}, {"MP3", 5}, {"WAV", 7}, {"WMA", 7},
  };
  // The captions here are mixed-case ("iPod", "RM10") and still resolve, because FindPage ignores
  // case.
  for (const auto& [caption, count] : counts)
    EXPECT_EQ(FindPage(caption)->Boxes.size(), count) << caption;
}

TEST(FormatCatalogue, CategoryButtonsInWindowOrder) {
  // Ten buttons whose captions follow the window's order, compared as one sequence.
  const std::vector<std::string_view> captions = {"RM",  "SWF", "MOV", "AVI", "MPEG",
                                                  "WMV", "DVD", "3GP", "MP4", "OTHEN"};
  std::vector<std::string_view> seen;
  for (const TCategoryButton& button : CategoryButtons())
    seen.push_back(button.Caption);
  EXPECT_EQ(seen, captions);

  // A trailing 1 after a button's name still finds that button, as btnConvertOther1 does below; a
  // 2 or the bare caption "RM" finds none.
  const TCategoryButton* rm = FindCategoryButton("btnConvertRM1");
  ASSERT_NE(rm, nullptr);
  EXPECT_EQ(rm->Name, "btnConvertRM");
  // The RM button opens the rm10 page.
  EXPECT_EQ(rm->Page(), FindPage("rm10"));
  EXPECT_EQ(FindCategoryButton("btnConvertMPEG")->FormatName, "mpeg");
  // The MPEG button has a format name but no page, and the Other button has an empty format name
  // and no page.
  EXPECT_EQ(FindCategoryButton("btnConvertMPEG")->Page(), nullptr);
  EXPECT_EQ(FindCategoryButton("btnConvertOther")->FormatName, "");
  EXPECT_EQ(FindCategoryButton("btnConvertOther1")->Page(), nullptr);
  EXPECT_EQ(FindCategoryButton("btnConvertRM2"), nullptr);
  EXPECT_EQ(FindCategoryButton("RM"), nullptr);
}

TEST(FormatCatalogue, EncoderDisplayNamesMapToEngineEncoders) {
  using enum TEncoderKind;
  struct TCase {
    TEncoderKind Kind;
    std::string_view Display, Engine;
  };
  // An empty engine name marks "Auto" or a display name not known for that kind: "AAC" maps only
  // as audio, "X264" only as video.
  const TCase cases[] = {
      {ekVideo, "XviD", "libxvid"},    {ekVideo, "Xvid", "libxvid"},
      {ekVideo, "x264", "libx264"},    {ekVideo, "Auto", ""},
      {ekVideo, "Divx", "mpeg4"},      {ekVideo, "H264", "libx264"},
      {ekVideo, "huffYUV", "huffyuv"}, {ekVideo, "M-JPEG", "mjpeg"},
      {ekVideo, "Flv", "flv"},         {ekVideo, "AAC", ""},
      {ekAudio, "AAC", "aac"},         {ekAudio, "ac3", "ac3"},
      {ekAudio, "FLAC", "flac"},       {ekAudio, "MP3", "libmp3lame"},
      {ekAudio, "Wav", "pcm_s16le"},   {ekAudio, "Auto", ""},
      {ekAudio, "X264", ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(EngineEncoderName(c.Kind, c.Display), c.Engine) << c.Display;
}

// A choice that reaches a job has its effect: every item of an encoder box
// a page reader takes over, but "Auto", stands for an encoder.
TEST(FormatCatalogue, EveryEncoderChoiceOfferedStandsForAnEncoder) {
  for (const TPage& page : Pages())
    for (const TBox& box : page.Boxes) {
      // Only boxes that a page reader takes over and that choose an encoder are checked.
      if (!box.Read ||
          (box.Kind != TBoxKind::bkVideoEncoder && box.Kind != TBoxKind::bkAudioEncoder))
        continue;
      // The box kind chooses which encoder table the item is looked up in.
      const TEncoderKind kind =
          box.Kind == TBoxKind::bkVideoEncoder ? TEncoderKind::ekVideo : TEncoderKind::ekAudio;
      for (std::string_view item : box.List->Items)
        EXPECT_TRUE(item == "Auto" || FindEncoderName(kind, item)) << box.Name << " " << item;
    }
}

// Each format is one row: found by its name alone, with its page, its
// target and the ends its file names can have.
TEST(FormatCatalogue, EachFormatIsOneRowFoundByItsName) {
  struct TCase {
    std::string_view Name;
    const TPage* Page;
    TTarget Target;
    std::string_view Suffixes;
  };
  // Suffixes put the name between underscores before the norm: "vcd" gives "_vcd_pal.mpg", and the
  // empty name gives "__pal.mpg" with target tgDvd and no page.
  const TCase cases[] = {
      {"vcd", FindPage("VCD"), TTarget::tgVcd, "_vcd_pal.mpg, _vcd_ntsc.mpg or _vcd_auto.mpg"},
      {" DVD ", FindPage("DVD"), TTarget::tgDvd, "_dvd_pal.mpg, _dvd_ntsc.mpg or _dvd_auto.mpg"},
      {"", nullptr, TTarget::tgDvd, "__pal.mpg, __ntsc.mpg or __auto.mpg"},
      {"ipod", FindPage("iPod"), TTarget::tgNone, ".ipod.mp4"},
      {"psp", FindPage("PSP"), TTarget::tgNone, ".psp.mp4"},
      {"rm20", FindPage("RM20"), TTarget::tgNone, ".rm"},
      {"mpeg", nullptr, TTarget::tgNone, ".mpeg"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TOutputFormat* format = FindFormat(c.Name);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->Page, c.Page);
    EXPECT_EQ(format->Target, c.Target);
    // SuffixText joins several possible endings with ", " and a final " or "; a single ending such
    // as ".rm" stands alone.
    EXPECT_EQ(SuffixText(*format), c.Suffixes);
  }
  // No suffix or part of one finds a format.
  EXPECT_EQ(FindFormat(".vcd"), nullptr);
  // "vc" and "rm" are prefixes of vcd, rm10 and rm20, so FindFormat matches whole names only.
  EXPECT_EQ(FindFormat("vc"), nullptr);
  EXPECT_EQ(FindFormat("rm"), nullptr);
  // Every page is the page of exactly one format, of its own name.
  for (const TPage& page : Pages())
    EXPECT_EQ(std::ranges::count(OutputFormats(), &page, &TOutputFormat::Page), 1) << page.Caption;
  EXPECT_EQ(OutputFormats().size(), Pages().size() + 2); // MPEG and OTHEN
}

TEST(FormatCatalogue, CommonControlsStartAsTheWindowShowsThem) {
  struct TCase {
    std::string_view Name, Caption, Group, Initial, EnabledBy;
  };
  // EnabledBy names the check box that switches a control on; Group names the box it sits in.
  const TCase cases[] = {
      {"grpAudioVolume", "Audio Volume", "", "", ""},
      {"chkAudioVolume", "Adjust (1-255)", "grpAudioVolume", "", ""},
      {"edtAudioVolume", "", "grpAudioVolume", "255", "chkAudioVolume"},
      {"chkDuration", "Adjust Duration (second)", "grpDuration", "", ""},
      {"edtStartTime", "Start Time", "grpDuration", "0", "chkDuration"},
      {"edtEndTime", "End Time", "grpDuration", "0", "chkDuration"},
      {"chkOverwrite", "Overwrite Existing File", "", "", ""},
      {"chkCopyTimestamp", "Copy Timestamp (decode rm/rmvb maybe need this)", "", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TCommonControl* control = FindCommonControl(c.Name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Caption, c.Caption);
    EXPECT_EQ(control->Group, c.Group);
    EXPECT_EQ(control->Initial, c.Initial);
    EXPECT_EQ(control->EnabledBy, c.EnabledBy);
  }
  // The total also covers a control that is not among the cases above.
  EXPECT_EQ(CommonControls().size(), 9u);
}

} // namespace
