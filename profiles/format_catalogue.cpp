// The pages of the option window with their boxes, and the item lists the
// boxes show. Most pages repeat boxes of the VCD page under their own names
// ("as on the VCD page"); those are made from the VCD rows by kind.
#include "profiles/format_catalogue.h"

#include "profiles/text_rules.h"

#include <algorithm>
#include <array>

namespace profiles {
namespace {

using enum TBoxKind;
using enum TPageReader;

// clang-format off
constexpr std::string_view kFrameSizeItems[] = {
    "Auto - Original", "128x96 - sqcif", "176x144 - qcif", "352x288 - cif", "704x576 - 4cif",
    "160x120 - qqvga", "320x240 - qvga", "640x480 - vga", "800x600 - svga", "1024x768 - xga",
    "1600x1200 - uxga", "2048x1536 - qxga", "1280x1024 - sxga", "2560x2048 - qsxga",
    "5120x4096 - hsxga", "852x480 - wvga", "1366x768 - wxga", "1600x1024 - wsxga",
    "1920x1200 - wuxga", "2560x1600 - woxga", "3200x2048 - wqsxga", "3840x2400 - wquxga",
    "6400x4096 - whsxga", "7680x4800 - whuxga", "320x200 - cga", "640x350 - ega",
    "852x480 - hd480", "1280x720 - hd720", "1920x1080 - hd1080"};
// The 3GP page's single frame size, the same "128x96" that the 3GP format sets by itself in its
// settings.
constexpr std::string_view k3gpFrameSizeItems[] = {"128x96"};
// The sample rates in Hz used by the VCD rows and by every page that copies them, and also by the
// 3GP page's sample rate box. The AVI list differs only in offering 24000 where this one has
// 32000.
constexpr std::string_view kSampleRateItems[] = {"22050", "32000", "44100", "48000"};
constexpr std::string_view kAviSampleRateItems[] = {"22050", "24000", "44100", "48000"};
// The FLV list holds only 22050, the rate that the FLV format falls back to when the source rate
// is not one it keeps.
constexpr std::string_view kFlvSampleRateItems[] = {"22050"};
// Each item is a bare number string. IndexOf compares these strings exactly, so "128" is found at
// position 7.
constexpr std::string_view kAudioBitRateItems[] = {"32", "48", "56", "64", "80", "96", "112",
                                                   "128", "160"};
constexpr std::string_view k3gpAudioBitRateItems[] = {"32", "48", "64", "80", "96", "128", "160",
                                                      "192", "224", "256", "320", "384", "448"};
// These hold frame-rate figures although the boxes are labelled bit rates;
// the readers take them as kbit/s.
constexpr std::string_view kVideoBitRateItems[] = {"23.976", "24", "25", "29", "30", "50", "59",
                                                   "59.94"};
// A one-item list, so the 3GP video bit rate box can only show its initial "200".
constexpr std::string_view k3gpVideoBitRateItems[] = {"200"};
// "Auto" comes first and is the initial item of every aspect ratio box.
constexpr std::string_view kAspectRatioItems[] = {"Auto", "4:3", "16:9", "37:20", "47:20"};
// The readers turn these texts into engine encoders through FindEncoderName, which compares
// without regard to case. "Auto" has no row there, so it asks for no encoder.
constexpr std::string_view kVideoEncoderItems[] = {"Auto", "XviD", "X264"};
// Each AVI choice is an encoder whose stream an AVI file carries and other
// players read. Sorenson Video 1 and FLAC have no AVI tag that anything but
// our own libraries knows, so they are not offered there.
constexpr std::string_view kAviVideoEncoderItems[] = {
    "Auto", "Divx", "Xvid", "X264", "Ms-mpeg4", "Ms-mpeg4v2", "H263", "H263p", "H264", "huffYUV",
    "M-JPEG", "Flv"};
// Each item other than "Auto" has an ekAudio row in the encoder name table. "FLAC" is offered here
// but not in the AVI list.
constexpr std::string_view kAudioEncoderItems[] = {"Auto", "AAC", "AC3", "FLAC", "MP3"};
// "Wav" maps to a PCM encoder in the encoder name table.
constexpr std::string_view kAviAudioEncoderItems[] = {"Auto", "AAC", "AC3", "MP3", "Wav"};
// Mono sits at index 0 and Stereo at 1; every channel box starts on "Mono".
constexpr std::string_view kChannelItems[] = {"Mono", "Stereo"};
// The item list of every Norm box. A disc format's NormBox names the box whose choice gives the
// job its norm.
constexpr std::string_view kNormItems[] = {"Auto", "PAL", "NTSC"};
// clang-format on

// The iPod page's profiles. The figure in each text is the video bit rate
// in kbit/s.
constexpr TIpodOption kIpodOptions[] = {
    {"MP3G4 QVGA/192kbps", "mpeg4", kAacEncoder, "320x240", 192},
    {"MP3G4 QVGA/384bps", "mpeg4", kAacEncoder, "320x240", 384},
    {"MP3G4 QVGA/600kbps", "mpeg4", kAacEncoder, "320x240", 600},
    {"MPEG4 QVGA/768kbps", "mpeg4", kAacEncoder, "320x240", 768},
    {"MP3G4 544 *416/2000kbps", "mpeg4", kAacEncoder, "544x416", 2000},
};
// Builds, at compile time, an array of the option texts in the same order and with the same count
// as kIpodOptions. A position in the iPod box's list is therefore also a position in
// IpodOptions(). For example, item 2 is "MP3G4 QVGA/600kbps", which asks for 600 kbit/s.
constexpr auto kIpodItemTexts = [] {
  std::array<std::string_view, std::size(kIpodOptions)> texts{};
  // Projection through the Text member copies only the views; the texts themselves stay in the
  // string literals.
  std::ranges::transform(kIpodOptions, texts.begin(), &TIpodOption::Text);
  return texts;
}();

// Each list pairs a display name with a span that views one of the arrays above. Those arrays have
// static storage, so the spans never dangle.
constexpr TItemList kFrameSizes{"Frame sizes", kFrameSizeItems};
constexpr TItemList k3gpFrameSizes{"3GP frame sizes", k3gpFrameSizeItems};
constexpr TItemList kSampleRates{"Sample rates", kSampleRateItems};
constexpr TItemList kAviSampleRates{"AVI sample rates", kAviSampleRateItems};
constexpr TItemList kFlvSampleRates{"FLV sample rates", kFlvSampleRateItems};
constexpr TItemList kAudioBitRates{"Audio bit rates", kAudioBitRateItems};
constexpr TItemList k3gpAudioBitRates{"3GP audio bit rates", k3gpAudioBitRateItems};
constexpr TItemList kVideoBitRates{"Video bit rates", kVideoBitRateItems};
constexpr TItemList k3gpVideoBitRates{"3GP video bit rates", k3gpVideoBitRateItems};
constexpr TItemList kAspectRatios{"Aspect ratios", kAspectRatioItems};
constexpr TItemList kVideoEncoders{"Video encoders", kVideoEncoderItems};
constexpr TItemList kAviVideoEncoders{"AVI video encoders", kAviVideoEncoderItems};
constexpr TItemList kAudioEncoders{"Audio encoders", kAudioEncoderItems};
constexpr TItemList kAviAudioEncoders{"AVI audio encoders", kAviAudioEncoderItems};
constexpr TItemList kChannels{"Channels", kChannelItems};
constexpr TItemList kNorms{"Norms", kNormItems};
// Views kIpodItemTexts, so this list changes whenever kIpodOptions changes.
constexpr TItemList kIpodItems{"iPod items", kIpodItemTexts};

// Every list defined above appears here once, 17 in all, and ItemLists() exposes exactly these. A
// new list must be added here too.
constexpr const TItemList* kItemLists[] = {
    &kFrameSizes,    &k3gpFrameSizes,    &kSampleRates,   &kAviSampleRates,   &kFlvSampleRates,
    &kAudioBitRates, &k3gpAudioBitRates, &kVideoBitRates, &k3gpVideoBitRates, &kAspectRatios,
    &kVideoEncoders, &kAviVideoEncoders, &kAudioEncoders, &kAviAudioEncoders, &kChannels,
    &kNorms,         &kIpodItems};

// Names for the TBox::Read flag, so that each row reads as words. A kShown box is shown disabled,
// and its value never reaches a job.
constexpr bool kRead = true, kShown = false;

// A disc's codecs, sizes, rates and channels are the disc standard's (the
// target preset sets them whatever the page shows): of a disc page only the
// shape and the norm reach the job.
// clang-format off
constexpr TBox kVcdBoxes[] = {
    {"vcdAspectRatio", "Aspect Ratio", &kAspectRatios, "Auto", bkAspectRatio, kRead},
    {"vcdFrameSize", "Frame Size", &kFrameSizes, "Auto - Original", bkFrameSize, kShown},
    {"vcdVideoBitRate", "Video Bit Rate", &kVideoBitRates, "25", bkVideoBitRate, kShown},
    {"vcdAudioBitRate", "Audio Bit Rate", &kAudioBitRates, "128", bkAudioBitRate, kShown},
    {"vcdVideoEncoder", "VideoEncoder", &kVideoEncoders, "Auto", bkVideoEncoder, kShown},
    {"vcdAudioEncoder", "AudioEncoder", &kAudioEncoders, "Auto", bkAudioEncoder, kShown},
    {"vcdAudioSampleRate", "Audio Sample Rate (Hz)", &kSampleRates, "44100", bkAudioSampleRate, kShown},
    {"vcdAudioChannel", "Audio Channel", &kChannels, "Mono", bkAudioChannel, kShown},
    {"vcdNorm", "Norm", &kNorms, "Auto", bkNorm, kRead},
};
// clang-format on

// A box with the label, list and initial selection of the VCD page's box of
// the same kind.
constexpr TBox Like(std::string_view name, TBoxKind kind, bool read) {
  // Takes the first VCD row of that kind. kVcdBoxes holds one row of every kind except
  // bkOptionItem, so Like must never be asked for bkOptionItem.
  const auto& vcd = *std::ranges::find(kVcdBoxes, kind, &TBox::Kind);
  // The name, kind and read flag come from the caller; the label, list pointer and initial item
  // come from the VCD row. For example, Like("svcdNorm", bkNorm, kRead) gives the label "Norm",
  // the list &kNorms and the initial item "Auto".
  return {name, vcd.Label, vcd.List, vcd.Initial, kind, read};
}

// clang-format off
constexpr TBox kSvcdBoxes[] = {
    Like("svcdAspectRatio", bkAspectRatio, kRead),
    Like("svcdVideoBitRate", bkVideoBitRate, kShown),
    Like("svcdAudioBitRate", bkAudioBitRate, kShown),
    Like("svcdVideoEncoder", bkVideoEncoder, kShown),
    Like("svcdAudioEncoder", bkAudioEncoder, kShown),
    Like("svcdAudioSampleRate", bkAudioSampleRate, kShown),
    Like("svcdAudioChannel", bkAudioChannel, kShown),
    Like("svcdNorm", bkNorm, kRead),
    Like("svcdFrameSize", bkFrameSize, kShown),
};
// The Norm box here is named "devNorm". The DVD and OTHEN formats name that same text as their
// NormBox, and FindBox compares names exactly, so the two spellings must stay in step.
constexpr TBox kDvdBoxes[] = {
    Like("dvdAspectRatio", bkAspectRatio, kRead),
    Like("dvdVideoBitRate", bkVideoBitRate, kShown),
    Like("dvdAudioBitRate", bkAudioBitRate, kShown),
    Like("dvdVideoEncoder", bkVideoEncoder, kShown),
    Like("dvdAudioEncoder", bkAudioEncoder, kShown),
    Like("dvdAudioSampleRate", bkAudioSampleRate, kShown),
    Like("dvdAudioChannel", bkAudioChannel, kShown),
    Like("devNorm", bkNorm, kRead),
    Like("dvdFrameSize", bkFrameSize, kShown),
};
// These rows are written out in full rather than made by Like, because they point at the 3GP
// lists. All of them are shown only, since the 3GP reader takes nothing from the page.
constexpr TBox k3gpBoxes[] = {
    {"gpFrameSize", "Frame Size", &k3gpFrameSizes, "128x96", bkFrameSize, kShown},
    {"gpVideoBitRate", "Video Bit Rate", &k3gpVideoBitRates, "200", bkVideoBitRate, kShown},
    {"gpAudioBitRate", "Audio Bit Rate", &k3gpAudioBitRates, "32", bkAudioBitRate, kShown},
    {"gpAudioSampleRate", "Audio Sample Rate (Hz) ", &kSampleRates, "44100", bkAudioSampleRate, kShown},
    {"gpAudioChannel", "Audio Channel", &kChannels, "Mono", bkAudioChannel, kShown},
};
// Every AVI box except the frame size is read. The sample rate box starts with an empty Initial,
// so its InitialIndex is -1 and no rate is selected at first.
constexpr TBox kAviBoxes[] = {
    {"aviAspectRatio", "Aspect Ratio", &kAspectRatios, "Auto", bkAspectRatio, kRead},
    {"aviFrameSize", "Frame Size", &kFrameSizes, "Auto - Original", bkFrameSize, kShown},
    {"aviVideoBitRate", "Video Bit Rate", &kVideoBitRates, "25", bkVideoBitRate, kRead},
    {"aviAudioBitRate", "Audio Bit Rate", &kAudioBitRates, "128", bkAudioBitRate, kRead},
    {"aviVideoEncoder", "VideoEncoder", &kAviVideoEncoders, "Auto", bkVideoEncoder, kRead},
    {"aviAudioEncoder", "AudioEncoder", &kAviAudioEncoders, "Auto", bkAudioEncoder, kRead},
    {"aviAudioSampleRate", "Audio Sample Rate (Hz)", &kAviSampleRates, "", bkAudioSampleRate, kRead},
    {"aviAudioChannel", "Audio Channel", &kChannels, "Mono", bkAudioChannel, kRead},
};
// The box is shown only, and the page's reader is prNone. The FLV format's own settings decide the
// rate instead.
constexpr TBox kFlvBoxes[] = {
    {"flvAudioSampleRate", "Audio Sample Rate (Hz)", &kFlvSampleRates, "", bkAudioSampleRate, kShown},
};
// The only box that the iPod reader reads. Its empty Initial leaves no profile chosen until the
// user picks one.
constexpr TBox kIpodBoxes[] = {
    {"ipodoptionitem", "Option Items", &kIpodItems, "", bkOptionItem, kRead},
};
// Written out in full with the same lists and initial items as the VCD rows, but with the spaced
// labels "Video Encoder" and "Audio Encoder".
constexpr TBox kMkvBoxes[] = {
    {"mkvVideoEncoder", "Video Encoder", &kVideoEncoders, "Auto", bkVideoEncoder, kShown},
    {"mkvAudioEncoder", "Audio Encoder", &kAudioEncoders, "Auto", bkAudioEncoder, kShown},
};
// Copies five of the VCD kinds, leaving out the frame size, audio encoder, channel and norm boxes.
// Every copy is shown only.
constexpr TBox kMovBoxes[] = {
    Like("movAspectRatio", bkAspectRatio, kShown),
    Like("movVideoBitRate", bkVideoBitRate, kShown),
    Like("movAudioBitRate", bkAudioBitRate, kShown),
    Like("movVideoEncoder", bkVideoEncoder, kShown),
    Like("movAudioSampleRate", bkAudioSampleRate, kShown),
};
// The MP4 page's two first boxes are named as encoder boxes but show bit
// rates.
constexpr TBox kMp4Boxes[] = {
    {"mp4VideoEncoder", "Video Bit Rate", &kVideoBitRates, "25", bkVideoBitRate, kShown},
    {"mp4AudioEncoder", "Audio Bit Rate", &kAudioBitRates, "128", bkAudioBitRate, kShown},
    {"mp4FrameSize", "Frame Size", &kFrameSizes, "Auto - Original", bkFrameSize, kShown},
};
// The OGG format sets its own video and audio codecs, so these boxes are only shown.
constexpr TBox kOggBoxes[] = {
    Like("oggVideoEncoder", bkVideoEncoder, kShown),
    Like("oggAudioEncoder", bkAudioEncoder, kShown),
};
// The PSP format sets its own codecs, sample rate and frame rate, so these boxes are only shown.
constexpr TBox kPspBoxes[] = {
    Like("pspVideoEncoder", bkVideoEncoder, kShown),
    Like("pspAudioEncoder", bkAudioEncoder, kShown),
    Like("pspAudioSampleRate", bkAudioSampleRate, kShown),
};
// The RM10 format sets its own video codec, so this box is only shown.
constexpr TBox kRm10Boxes[] = {Like("rm10VideoEncoder", bkVideoEncoder, kShown)};
// Same as RM10, with the codec set by the RM20 format.
constexpr TBox kRm20Boxes[] = {Like("rm20VideoEncoder", bkVideoEncoder, kShown)};

// A shown-only copy of seven VCD kinds: everything except the channel and norm boxes. The WMV,
// M1V, M2V, WAV and WMA pages repeat this same set of kinds.
constexpr TBox kSwfBoxes[] = {
    Like("swfAspectRatio", bkAspectRatio, kShown),
    Like("swfFrameSize", bkFrameSize, kShown),
    Like("swfVideoBitRate", bkVideoBitRate, kShown),
    Like("swfAudioBitRate", bkAudioBitRate, kShown),
    Like("swfVideoEncoder", bkVideoEncoder, kShown),
    Like("swfAudioEncoder", bkAudioEncoder, kShown),
    Like("swfAudioSampleRate", bkAudioSampleRate, kShown),
};
// The WMV format sets its own video and audio codecs, so the encoder boxes here never reach a job.
constexpr TBox kWmvBoxes[] = {
    Like("wmvAspectRatio", bkAspectRatio, kShown),
    Like("wmvFrameSize", bkFrameSize, kShown),
    Like("wmvVideoBitRate", bkVideoBitRate, kShown),
    Like("wmvAudioBitRate", bkAudioBitRate, kShown),
    Like("wmvVideoEncoder", bkVideoEncoder, kShown),
    Like("wmvAudioEncoder", bkAudioEncoder, kShown),
    Like("wmvAudioSampleRate", bkAudioSampleRate, kShown),
};
constexpr TBox kM1vBoxes[] = {
    Like("m1vAspectRatio", bkAspectRatio, kShown),
    Like("m1vFrameSize", bkFrameSize, kShown),
    Like("m1vVideoBitRate", bkVideoBitRate, kShown),
    Like("m1vAudioBitRate", bkAudioBitRate, kShown),
    Like("m1vVideoEncoder", bkVideoEncoder, kShown),
    Like("m1vAudioEncoder", bkAudioEncoder, kShown),
    Like("m1vAudioSampleRate", bkAudioSampleRate, kShown),
};
// The same seven shown-only kinds as the SWF page.
constexpr TBox kM2vBoxes[] = {
    Like("m2vAspectRatio", bkAspectRatio, kShown),
    Like("m2vFrameSize", bkFrameSize, kShown),
    Like("m2vVideoBitRate", bkVideoBitRate, kShown),
    Like("m2vAudioBitRate", bkAudioBitRate, kShown),
    Like("m2vVideoEncoder", bkVideoEncoder, kShown),
    Like("m2vAudioEncoder", bkAudioEncoder, kShown),
    Like("m2vAudioSampleRate", bkAudioSampleRate, kShown),
};
constexpr TBox kWavBoxes[] = {
    Like("wavAspectRatio", bkAspectRatio, kShown),
    Like("wavFrameSize", bkFrameSize, kShown),
    Like("wavVideoBitRate", bkVideoBitRate, kShown),
    Like("wavAudioBitRate", bkAudioBitRate, kShown),
    Like("wavVideoEncoder", bkVideoEncoder, kShown),
    Like("wavAudioEncoder", bkAudioEncoder, kShown),
    Like("wavAudioSampleRate", bkAudioSampleRate, kShown),
};
// The WMA format disables video and sets its own audio codec, so none of these boxes reaches a
// job.
constexpr TBox kWmaBoxes[] = {
    Like("wmaAspectRatio", bkAspectRatio, kShown),
    Like("wmaFrameSize", bkFrameSize, kShown),
    Like("wmaVideoBitRate", bkVideoBitRate, kShown),
    Like("wmaAudioBitRate", bkAudioBitRate, kShown),
    Like("wmaVideoEncoder", bkVideoEncoder, kShown),
    Like("wmaAudioEncoder", bkAudioEncoder, kShown),
    Like("wmaAudioSampleRate", bkAudioSampleRate, kShown),
};

// The audio-only pages AAC, AC3 and MP2 each show an aspect box, an audio bit rate box and a
// sample rate box, none of them read.
constexpr TBox kAacBoxes[] = {
    Like("aacAspectRatio", bkAspectRatio, kShown),
    Like("aacAudioBitRate", bkAudioBitRate, kShown),
    Like("aacAudioSampleRate", bkAudioSampleRate, kShown),
};
constexpr TBox kAc3Boxes[] = {
    Like("ac3AspectRatio", bkAspectRatio, kShown),
    Like("ac3AudioBitRate", bkAudioBitRate, kShown),
    Like("ac3AudioSampleRate", bkAudioSampleRate, kShown),
};
constexpr TBox kMp2Boxes[] = {
    Like("mp2AspectRatio", bkAspectRatio, kShown),
    Like("mp2AudioBitRate", bkAudioBitRate, kShown),
    Like("mp2AudioSampleRate", bkAudioSampleRate, kShown),
};
// The MP3 reader reads the bit rate, sample rate and channel boxes. The aspect and encoder boxes
// are only shown.
constexpr TBox kMp3Boxes[] = {
    Like("mp3AspectRatio", bkAspectRatio, kShown),
    Like("mp3AudioBitRate", bkAudioBitRate, kRead),
    Like("mp3AudioEncoder", bkAudioEncoder, kShown),
    Like("mp3AudioSampleRate", bkAudioSampleRate, kRead),
    Like("mp3AudioChannel", bkAudioChannel, kRead),
};

// The pages in window order. Each FormatName must equal a format's Name for PageNamed and
// SelectFormat to find it, and FindPage looks pages up by Caption without regard to case.
constexpr TPage kPages[] = {
    {"VCD", "vcd", prCommon, kVcdBoxes},
    {"SVCD", "svcd", prCommon, kSvcdBoxes},
    {"DVD", "dvd", prCommon, kDvdBoxes},
    {"3GP", "3gp", pr3gp, k3gpBoxes},
    {"AVI", "avi", prCommon, kAviBoxes},
    {"FLV", "flv", prNone, kFlvBoxes},
    {"iPod", "ipod", prIpod, kIpodBoxes},
    {"MKV", "mkv", prNone, kMkvBoxes},
    {"MOV", "mov", prNone, kMovBoxes},
    {"MP4", "mp4", prNone, kMp4Boxes},
    {"OGG", "ogg", prNone, kOggBoxes},
    {"PSP", "psp", prNone, kPspBoxes},
    {"RM10", "rm10", prNone, kRm10Boxes},
    {"RM20", "rm20", prNone, kRm20Boxes},
    {"SWF", "swf", prNone, kSwfBoxes},
    {"WMV", "wmv", prNone, kWmvBoxes},
    {"M1V", "m1v", prNone, kM1vBoxes},
    {"M2V", "m2v", prNone, kM2vBoxes},
    {"AAC", "aac", prNone, kAacBoxes},
    {"AC3", "ac3", prNone, kAc3Boxes},
    {"MP2", "mp2", prNone, kMp2Boxes},
    {"MP3", "mp3", prMp3, kMp3Boxes},
    {"WAV", "wav", prNone, kWavBoxes},
    {"WMA", "wma", prNone, kWmaBoxes},
};
// clang-format on

constexpr const TPage* PageNamed(std::string_view formatName) {
  // Runs during constant initialization of kOutputFormats. The name must exactly equal a page's
  // FormatName, because this comparison is the case-sensitive == of string_view, unlike
  // FindFormat.
  return &*std::ranges::find(kPages, formatName, &TPage::FormatName);
}

// Flash audio takes only these rates.
constexpr int kFlashSampleRates[] = {11025, 22050, 44100};

using enum TTarget;

// clang-format off
constexpr TOutputFormat kOutputFormats[] = {
    {"vcd", PageNamed("vcd"), "_vcd", {}, tgVcd, "vcdNorm"},
    {"svcd", PageNamed("svcd"), "_svcd", {}, tgSvcd, "svcdNorm"},
    {"dvd", PageNamed("dvd"), "_dvd", {}, tgDvd, "devNorm"},
    {"3gp", PageNamed("3gp"), ".3gp",
     {.AudioChannels = 1, .AudioSampleRate = 8000, .AudioBitRate = 7400, .FrameSize = "128x96"}},
    {"avi", PageNamed("avi"), ".avi"},
    {"flv", PageNamed("flv"), ".flv",
     {.AudioSampleRate = 22050, .KeptSampleRates = kFlashSampleRates}},
    {"ipod", PageNamed("ipod"), ".ipod"},
    {"mkv", PageNamed("mkv"), ".mkv", {.VideoCodec = "libx264"}},
    {"mov", PageNamed("mov"), ".mov"},
    {"mp4", PageNamed("mp4"), ".mp4"},
    {"ogg", PageNamed("ogg"), ".ogg", {.VideoCodec = "libtheora", .AudioCodec = "flac"}},
    {"psp", PageNamed("psp"), ".psp.mp4",
     {.OutputFormat = "psp", .VideoCodec = "mpeg4", .AudioCodec = kAacEncoder,
      .AudioSampleRate = 24000, .FrameRate = "15000/1001"}},
    {"rm10", PageNamed("rm10"), ".rm", {.VideoCodec = "rv10"}},
    {"rm20", PageNamed("rm20"), ".rm", {.VideoCodec = "rv20"}},
    {"swf", PageNamed("swf"), ".swf"},
    {"wmv", PageNamed("wmv"), ".wmv", {.VideoCodec = "wmv2", .AudioCodec = "wmav2"}},
    {"m1v", PageNamed("m1v"), ".m1v"},
    {"m2v", PageNamed("m2v"), ".m2v"},
    {"aac", PageNamed("aac"), ".aac"},
    {"ac3", PageNamed("ac3"), ".ac3"},
    {"mp2", PageNamed("mp2"), ".mp2"},
    {"mp3", PageNamed("mp3"), ".mp3"},
    {"wav", PageNamed("wav"), ".wav"},
    {"wma", PageNamed("wma"), ".wma", {.AudioCodec = "wmav2", .DisableVideo = true}},
    // The MPEG button's format has no page; OTHEN's is a DVD job without
    // the DVD page's choices but its norm.
    {"mpeg", nullptr, ".mpeg"},
    {"", nullptr, "_", {}, tgDvd, "devNorm"},
};
// clang-format on

// clang-format off
constexpr TCategoryButton kCategoryButtons[] = {
    {"btnConvertRM", "RM", "rm10"},     {"btnConvertSWF", "SWF", "swf"},
    {"btnConvertMOV", "MOV", "mov"},    {"btnConvertAVI", "AVI", "avi"},
    {"btnConvertMPEG", "MPEG", "mpeg"}, {"btnConvertWMV", "WMV", "wmv"},
    {"btnConvertDVD", "DVD", "dvd"},    {"btnConvert3GP", "3GP", "3gp"},
    {"btnConvertMP4", "MP4", "mp4"},    {"btnConvertOther", "OTHEN", ""},
};

using enum TCommonControlKind;
// Each Group and EnabledBy text must be the Name of a row in this table so that FindCommonControl
// resolves it. Groups are listed before the controls they hold.
constexpr TCommonControl kCommonControls[] = {
    {"grpAudioVolume", ccGroup, "Audio Volume", "", "", ""},
    {"chkAudioVolume", ccCheckBox, "Adjust (1-255)", "grpAudioVolume", "", ""},
    {"edtAudioVolume", ccEdit, "", "grpAudioVolume", "255", "chkAudioVolume"},
    {"grpDuration", ccGroup, "Duration", "", "", ""},
    {"chkDuration", ccCheckBox, "Adjust Duration (second)", "grpDuration", "", ""},
    {"edtStartTime", ccEdit, "Start Time", "grpDuration", "0", "chkDuration"},
    {"edtEndTime", ccEdit, "End Time", "grpDuration", "0", "chkDuration"},
    {"chkOverwrite", ccCheckBox, "Overwrite Existing File", "", "", ""},
    {"chkCopyTimestamp", ccCheckBox, "Copy Timestamp (decode rm/rmvb maybe need this)", "", "", ""},
};
// clang-format on

} // namespace

// A linear search with exact, case-sensitive comparison. It returns the first match, or -1; for
// example, kChannels.IndexOf("Stereo") is 1.
int TItemList::IndexOf(std::string_view item) const {
  const auto found = std::ranges::find(Items, item);
  return found == Items.end() ? -1 : static_cast<int>(found - Items.begin());
}

// An empty Initial gives -1 without searching. Otherwise the result is the item's position, which
// is itself -1 if the list does not hold it. For example, "Auto - Original" gives 0.
int TBox::InitialIndex() const {
  return Initial.empty() ? -1 : List->IndexOf(Initial);
}

// Returns the first box of the kind in page order, or nullptr. The readers use this to find a
// page's boxes without knowing their names.
const TBox* TPage::FindBox(TBoxKind kind) const {
  const auto found = std::ranges::find(Boxes, kind, &TBox::Kind);
  return found == Boxes.end() ? nullptr : &*found;
}

// Goes through FindFormat, so the button's FormatName is trimmed and compared without regard to
// case. The "mpeg" button reaches a format whose Page is nullptr, and that nullptr is passed on.
const TPage* TCategoryButton::Page() const {
  const TOutputFormat* format = FindFormat(FormatName);
  return format ? format->Page : nullptr;
}

// Each accessor returns a view of a namespace-scope array, which stays valid for the whole run.
std::span<const TItemList* const> ItemLists() {
  return kItemLists;
}
std::span<const TPage> Pages() {
  return kPages;
}
std::span<const TCategoryButton> CategoryButtons() {
  return kCategoryButtons;
}
std::span<const TCommonControl> CommonControls() {
  return kCommonControls;
}
std::span<const TIpodOption> IpodOptions() {
  return kIpodOptions;
}

// Matches on Caption, not FormatName, and ignores case, so "ipod" finds the "iPod" page. The first
// match in page order wins.
const TPage* FindPage(std::string_view caption) {
  const auto found = std::ranges::find_if(
      kPages, [&](const TPage& page) { return SameTextIgnoringCase(page.Caption, caption); });
  return found == std::end(kPages) ? nullptr : &*found;
}

// The order here is the same as in kOutputFormats: the pages' formats first, then MPEG, then
// OTHEN's unnamed row.
std::span<const TOutputFormat> OutputFormats() {
  return kOutputFormats;
}

// The name is trimmed before the search. The comparison ignores case, so " RM10 " finds the "rm10"
// row, and a name with no row gives nullptr.
const TOutputFormat* FindFormat(std::string_view name) {
  name = Trimmed(name);
  const auto found = std::ranges::find_if(kOutputFormats, [&](const TOutputFormat& format) {
    return SameTextIgnoringCase(format.Name, name);
  });
  return found == std::end(kOutputFormats) ? nullptr : &*found;
}

// Builds "_" followed by the engine's name for the norm and ".mpg", one ending per norm.
std::string TargetSuffixEnd(converter::TTargetNorm norm) {
  return "_" + std::string(converter::TargetNormName(norm)) + ".mpg";
}

// A format without a disc target has a single ending: its own Suffix, or kIpodSuffix when its page
// uses the iPod reader. For example, "rm10" gives ".rm" and "ipod" gives ".ipod.mp4".
std::string SuffixText(const TOutputFormat& format) {
  if (format.Target == TTarget::tgNone)
    return std::string(format.Page && format.Page->Reader == prIpod ? kIpodSuffix : format.Suffix);
  // A disc target lists one ending per norm, each after the format's Suffix stem, in the order
  // PAL, NTSC, Auto.
  const std::string stem(format.Suffix);
  using enum converter::TTargetNorm;
  return stem + TargetSuffixEnd(tnPal) + ", " + stem + TargetSuffixEnd(tnNtsc) + " or " + stem +
         TargetSuffixEnd(tnAuto);
}

// Searches every page's boxes in page order with an exact, case-sensitive comparison. The NormBox
// texts in the format table must therefore match box names letter for letter.
const TBox* FindBox(std::string_view boxName) {
  for (const TPage& page : kPages)
    for (const TBox& box : page.Boxes)
      if (box.Name == boxName)
        return &box;
  return nullptr;
}

// The box must be one of the catalogue's own rows, such as FindBox returns. A page owns a box when
// the box's address lies inside that page's Boxes array; a copy of a row has a different address
// and so belongs to no page.
const TPage& PageOf(const TBox& box) {
  return *std::ranges::find_if(kPages, [&](const TPage& page) {
    return &box >= page.Boxes.data() && &box < page.Boxes.data() + page.Boxes.size();
  });
}

// A button matches either by its own name or by its caption label's name. For example,
// "btnConvertRM1" finds the RM button; a new string is built for each button compared.
const TCategoryButton* FindCategoryButton(std::string_view nameOrCaptionLabel) {
  const auto found = std::ranges::find_if(kCategoryButtons, [&](const TCategoryButton& button) {
    return button.Name == nameOrCaptionLabel || button.CaptionLabelName() == nameOrCaptionLabel;
  });
  return found == std::end(kCategoryButtons) ? nullptr : &*found;
}

// An exact, case-sensitive search by Name; the first row found is returned, or nullptr if none
// matches.
const TCommonControl* FindCommonControl(std::string_view name) {
  const auto found = std::ranges::find(kCommonControls, name, &TCommonControl::Name);
  return found == std::end(kCommonControls) ? nullptr : &*found;
}

} // namespace profiles
