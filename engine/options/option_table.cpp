// The session's option vocabulary: one row per option name with the kind of
// its value and its effect. SetOption converts the text to the row's kind
// and applies the effect; names of no row go to the media libraries' own
// options.
#include "engine/options/option_values.h"
#include "engine/session.h"

#include <string_view>
#include <unordered_map>

namespace engine {

namespace {

// Selects the parser SetOption runs before the effect. vkInteger is read in int range, vkInt64 in
// 64-bit range, vkReal as a finite double, and vkDuration and vkDate through ParseTimeSpec. vkNone
// and vkText skip conversion, so Integer and Real stay 0 and the effect reads Text or nothing.
enum class TValueKind { vkNone, vkInteger, vkInt64, vkReal, vkText, vkDuration, vkDate };

// An option value converted to its row's kind. Integer holds integers and
// 64-bit integers, durations and dates (µs); Real holds reals.
struct TOptionArgument {
  // Both refer to the strings passed to SetOption, so an argument is valid only during the one
  // effect call it is built for. Effects that keep the text assign it into a std::string field of
  // the session.
  const std::string& Name;
  const std::string& Text;
  int64_t Integer = 0;
  // Single gives the float that the float-typed session fields take; "qscale" reads Real at full
  // precision instead.
  double Real = 0;
  int Int() const { return static_cast<int>(Integer); } // the kind checked the range
  float Single() const { return static_cast<float>(Real); }
};

using TOptionEffect = void (*)(TCustomFFmpegHlpr&, const TOptionArgument&);

// One vocabulary entry: the exact, case-sensitive name FindRow matches, the kind that selects the
// conversion, and a plain function pointer, which is why the table's lambdas capture nothing.
struct TOptionRow {
  std::string_view Name;
  TValueKind Kind;
  TOptionEffect Effect;
};

// Accepted and ignored.
void Notice(TCustomFFmpegHlpr& session, const TOptionArgument& argument) {
  // Logs at level 1 and leaves the session as it was, so listed but inert names such as "y" or "i"
  // never fall through to the library options.
  session.Log(1, "Do nothing: option - " + argument.Name);
}

// Recognised but not supported.
void Rejected(TCustomFFmpegHlpr&, const TOptionArgument& argument) {
  // Throws, so the session is left unchanged and the message carries the option's name.
  throw FFMpegException("TODO: option - " + argument.Name);
}

// Adds a stream to the output file created last.
void AddStream(TCustomFFmpegHlpr& session, void (TCustomFFmpegHlpr::*newStream)(TOutputFile&)) {
  // A stream option given before any output file is refused. Otherwise the member function is
  // called on the last entry of OutputFiles; with two outputs created, "newaudio" adds to
  // OutputFiles[1].
  if (session.OutputFileCount == 0)
    throw FFMpegException("At least one output file must be specified");
  (session.*newStream)(session.OutputFiles[session.OutputFileCount - 1]);
}

// Microseconds to whole seconds, halves away from zero.
int64_t RoundToSeconds(int64_t microseconds) {
  constexpr int64_t kSecond = 1000000;
  // Division and % both truncate toward zero, so the remainder carries the input's sign and each
  // sign rounds on its own side. 2,500,000 gives 2 rest 500,000, so 3; -1,500,000 gives -1 rest
  // -500,000, so -2; 1,499,999 stays 1.
  const int64_t seconds = microseconds / kSecond;
  const int64_t rest = microseconds % kSecond;
  if (rest >= kSecond / 2)
    return seconds + 1;
  if (rest <= -kSecond / 2)
    return seconds - 1;
  return seconds;
}

// "vsync"'s numbers: 0 passes the input's times, 2 follows them where they
// run ahead; every other number keeps the output's constant rate.
TVideoSync VideoSyncOf(int number) {
  // Only 0 and 2 are special: "vsync 1", "vsync -1" and "vsync 7" all select vsConstantRate.
  switch (number) {
  case 0:
    return TVideoSync::vsPassthrough;
  case 2:
    return TVideoSync::vsVariableRate;
  default:
    return TVideoSync::vsConstantRate;
  }
}

// "top"'s numbers: -1 keeps the input picture's order, 0 codes the bottom
// field first, every other number the top field.
TFieldOrder FieldOrderOf(int number) {
  // "top 5" selects foTopFirst just like "top 1"; only -1 and 0 differ.
  if (number == -1)
    return TFieldOrder::foAsInput;
  return number == 0 ? TFieldOrder::foBottomFirst : TFieldOrder::foTopFirst;
}

using S = TCustomFFmpegHlpr;
using A = TOptionArgument;
using enum TValueKind;

// In matching order; the first row with an equal name decides.
constexpr TOptionRow kOptionTable[] = {
    {"L", vkNone, Notice},
    {"h", vkNone, Notice},
    {"version", vkNone, Notice},
    {"formats", vkNone, Notice},
    {"f", vkText, [](S& s, const A& a) { s.SetFormat(a.Text); }},
    {"i", vkNone, Notice}, // input files are named by the converter
    {"y", vkNone, Notice}, // outputs are always overwritten
    {"map", vkText, Rejected},
    {"map_meta_data", vkText, Rejected},
    {"t", vkDuration,
     [](S& s, const A& a) { s.SetRecordingTime(std::chrono::milliseconds(a.Integer / 1000)); }},
    {"fs", vkInt64, [](S& s, const A& a) { s.LimitFileSize = a.Integer; }},
    {"ss", vkDuration, [](S& s, const A& a) { s.StartTime = a.Integer; }},
    {"itsoffset", vkDuration, [](S& s, const A& a) { s.InputTsOffset = a.Integer; }},
    {"title", vkText, [](S& s, const A& a) { s.Title = a.Text; }},
    {"timestamp", vkDate,
     [](S& s, const A& a) {
       // Date values arrive as microseconds and are rounded to whole seconds before becoming
       // sys_seconds, so 1,700,000 µs is stored as second 2. Output file creation later writes
       // this field as creation_time metadata.
       s.RecTimestamp = std::chrono::sys_seconds(std::chrono::seconds(RoundToSeconds(a.Integer)));
     }},
    {"author", vkText, [](S& s, const A& a) { s.Author = a.Text; }},
    {"copyright", vkText, [](S& s, const A& a) { s.Copyright = a.Text; }},
    {"comment", vkText, [](S& s, const A& a) { s.Comment = a.Text; }},
    {"genre", vkText, [](S& s, const A& a) { s.Genre = a.Text; }},
    {"album", vkText, [](S& s, const A& a) { s.Album = a.Text; }},
    {"benchmark", vkNone, Notice},
    {"dump", vkNone, [](S& s, const A&) { s.DoPktDump = 1; }},
    {"hex", vkNone, [](S& s, const A&) { s.DoHexDump = 1; }},
    {"re", vkNone, [](S& s, const A&) { s.RateEmu = 1; }},
    {"loop_input", vkNone, [](S& s, const A&) { s.LoopInput = 1; }},
    {"loop_output", vkInteger, [](S& s, const A& a) { s.LoopOutput = a.Int(); }},
    {"v", vkInteger, [](S& s, const A& a) { s.SetVerbosity(a.Int()); }},
    {"target", vkText, [](S& s, const A& a) { s.SetTarget(a.Text); }},
    {"threads", vkInteger, Rejected},
    {"vsync", vkInteger, [](S& s, const A& a) { s.VideoSyncMethod = VideoSyncOf(a.Int()); }},
    {"async", vkInteger, [](S& s, const A& a) { s.AudioSyncMethod = a.Int(); }},
    {"adrift_threshold", vkReal, [](S& s, const A& a) { s.AudioDriftThreshold = a.Single(); }},
    {"vglobal", vkInteger, [](S& s, const A& a) { s.VideoGlobalHeader = a.Int(); }},
    {"copyts", vkNone, [](S& s, const A&) { s.CopyTs = true; }},
    {"shortest", vkNone, [](S& s, const A&) { s.Shortest = 1; }},
    {"dts_delta_threshold", vkReal, [](S& s, const A& a) { s.DtsDeltaThreshold = a.Single(); }},
    {"programid", vkInteger, [](S& s, const A& a) { s.ProgramId = a.Int(); }},
    {"b", vkText, [](S& s, const A& a) { s.SetBitRateOption("b", a.Text); }},
    {"vb", vkText, [](S& s, const A& a) { s.SetBitRateOption("vb", a.Text); }},
    {"vframes", vkInteger, [](S& s, const A& a) { s.MaxFrames[AVMEDIA_TYPE_VIDEO] = a.Int(); }},
    {"dframes", vkInteger, [](S& s, const A& a) { s.MaxFrames[AVMEDIA_TYPE_DATA] = a.Int(); }},
    {"r", vkText, [](S& s, const A& a) { s.SetFrameRate(a.Text); }},
    {"s", vkText, [](S& s, const A& a) { s.SetFrameSize(a.Text); }},
    {"aspect", vkText, [](S& s, const A& a) { s.SetAspect(a.Text); }},
    {"pix_fmt", vkText, [](S& s, const A& a) { s.SetPixFmt(a.Text); }},
    {"croptop", vkInteger, [](S& s, const A& a) { s.SetCropTop(a.Int()); }},
    {"cropbottom", vkInteger, [](S& s, const A& a) { s.SetCropBottom(a.Int()); }},
    {"cropleft", vkInteger, [](S& s, const A& a) { s.SetCropLeft(a.Int()); }},
    {"cropright", vkInteger, [](S& s, const A& a) { s.SetCropRight(a.Int()); }},
    {"padtop", vkInteger, [](S& s, const A& a) { s.SetPadTop(a.Int()); }},
    {"padbottom", vkInteger, [](S& s, const A& a) { s.SetPadBottom(a.Int()); }},
    {"padleft", vkInteger, [](S& s, const A& a) { s.SetPadLeft(a.Int()); }},
    {"padright", vkInteger, [](S& s, const A& a) { s.SetPadRight(a.Int()); }},
    {"padcolor", vkInteger,
     [](S& s, const A& a) { s.SetPadColor(static_cast<uint32_t>(a.Int())); }},
    {"intra", vkNone, [](S& s, const A&) { s.IntraOnly = 1; }},
    {"vn", vkNone, [](S& s, const A&) { s.VideoDisable = true; }},
    {"vdt", vkInteger, [](S& s, const A& a) { s.VideoDiscard = a.Int(); }},
    {"qscale", vkReal, [](S& s, const A& a) { s.SetQScale(a.Real); }},
    {"qdiff", vkInteger, [](S& s, const A& a) { s.SetQDiff(a.Int()); }},
    {"rc_override", vkText, [](S& s, const A& a) { s.VideoRcOverride = a.Text; }},
    {"vcodec", vkText, [](S& s, const A& a) { s.SetVideoCodec(a.Text); }},
    {"me_threshold", vkInteger, [](S& s, const A& a) { s.MeThreshold = a.Int(); }},
    {"strict", vkInteger, [](S& s, const A& a) { s.Strict = a.Int(); }},
    {"sameq", vkNone, [](S& s, const A&) { s.SameQuality = 1; }},
    {"pass", vkInteger, [](S& s, const A& a) { s.SetPass(a.Int()); }},
    {"passlogfile", vkText, [](S& s, const A& a) { s.PassLogFileName = a.Text; }},
    {"deinterlace", vkNone, [](S& s, const A&) { s.DoDeinterlace = 1; }},
    {"psnr", vkNone, [](S& s, const A&) { s.DoPsnr = 1; }},
    {"vstats", vkNone, [](S& s, const A&) { s.OpenVStats(); }},
    {"vstats_file", vkText, [](S& s, const A& a) { s.SetVStatsFile(a.Text); }},
    {"vhook", vkText, Rejected},
    {"intra_matrix", vkText, [](S& s, const A& a) { s.IntraMatrix = s.ParseMatrix(a.Text); }},
    {"inter_matrix", vkText, [](S& s, const A& a) { s.InterMatrix = s.ParseMatrix(a.Text); }},
    {"top", vkInteger, [](S& s, const A& a) { s.TopFieldFirst = FieldOrderOf(a.Int()); }},
    {"dc", vkInteger, [](S& s, const A& a) { s.IntraDcPrecision = a.Int(); }},
    {"vtag", vkText, Rejected},
    {"newvideo", vkNone, [](S& s, const A&) { AddStream(s, &S::NewVideoStream); }},
    {"qphist", vkNone, [](S& s, const A&) { s.QpHist = 1; }},
    {"ab", vkText, [](S& s, const A& a) { s.SetBitRateOption("ab", a.Text); }},
    {"aframes", vkInteger, [](S& s, const A& a) { s.MaxFrames[AVMEDIA_TYPE_AUDIO] = a.Int(); }},
    {"aq", vkReal, [](S& s, const A& a) { s.AudioQScale = a.Single(); }},
    {"ar", vkInteger, [](S& s, const A& a) { s.SetSampleRate(a.Int()); }},
    {"ac", vkInteger, [](S& s, const A& a) { s.SetChannels(a.Int()); }},
    {"an", vkNone, [](S& s, const A&) { s.AudioDisable = true; }},
    {"acodec", vkText, [](S& s, const A& a) { s.SetAudioCodec(a.Text); }},
    {"atag", vkText, Rejected},
    {"vol", vkInteger, [](S& s, const A& a) { s.AudioVolume = a.Int(); }},
    {"newaudio", vkNone, [](S& s, const A&) { AddStream(s, &S::NewAudioStream); }},
    {"alang", vkText, [](S& s, const A& a) { s.AudioLanguage = a.Text; }},
    {"sn", vkNone, [](S& s, const A&) { s.SubtitleDisable = true; }},
    {"scodec", vkText, [](S& s, const A& a) { s.SetSubtitleCodec(a.Text); }},
    {"newsubtitle", vkNone, [](S& s, const A&) { AddStream(s, &S::NewSubtitleStream); }},
    {"slang", vkText, [](S& s, const A& a) { s.SubtitleLanguage = a.Text; }},
    {"vc", vkInteger, [](S& s, const A& a) { s.VideoChannel = a.Int(); }},
    {"tvstd", vkText, [](S& s, const A& a) { s.VideoStandard = a.Text; }},
    {"isync", vkNone, [](S& s, const A&) { s.InputSync = 1; }},
    {"muxdelay", vkReal, [](S& s, const A& a) { s.MuxMaxDelay = a.Single(); }},
    {"muxpreload", vkReal, [](S& s, const A& a) { s.MuxPreload = a.Single(); }},
    {"absf", vkText, Rejected},
    {"vbsf", vkText, Rejected},
    {"sbsf", vkText, Rejected},
    {"apre", vkText, Notice},
    {"vpre", vkText, Notice},
    {"spre", vkText, Notice},
};

// Maps a name to its row, or to nullptr when no row has that exact name. The index is built once,
// on the first call, through a function-local static. Its string_view keys point at the table's
// string literals, which last for the whole program.
const TOptionRow* FindRow(const std::string& name) {
  static const std::unordered_map<std::string_view, const TOptionRow*> rows = [] {
    std::unordered_map<std::string_view, const TOptionRow*> map;
    for (const TOptionRow& row : kOptionTable)
      map.emplace(row.Name, &row); // keeps the first row of a name
    return map;
  }();
  // The std::string converts to a string_view key, so the lookup copies no characters.
  const auto found = rows.find(name);
  return found == rows.end() ? nullptr : found->second;
}

} // namespace

// Looks up, converts, then applies, in that order. A conversion that throws stops before the
// effect, so a bad value such as "vframes abc" leaves the session untouched. Names without a row
// are handed on with their text unconverted.
void TCustomFFmpegHlpr::SetOption(const std::string& name, const std::string& value) {
  const TOptionRow* row = FindRow(name);
  if (!row) {
    SetLibraryOption(name, value); // a name no context knows is ignored
    return;
  }
  // Name and Text bind to the parameters. Integer and Real start at zero, and at most one of them
  // is set below.
  TOptionArgument argument{name, value};
  // Every enumerator has a case, so each kind either fills exactly one number or fills none.
  switch (row->Kind) {
  case vkInteger:
    argument.Integer = ParseIntegerOption(name, value);
    break;
  case vkInt64:
    argument.Integer = ParseInt64Option(name, value);
    break;
  case vkReal:
    argument.Real = ParseRealOption(name, value);
    break;
  // Durations and dates share ParseTimeSpec and differ only in the mode passed. "t" later divides
  // by 1000 with truncation, so 1,999 µs becomes 1 ms.
  case vkDuration:
    argument.Integer = ParseTimeSpec(name, value, TTimeSpec::tsDuration);
    break;
  case vkDate:
    argument.Integer = ParseTimeSpec(name, value, TTimeSpec::tsDate);
    break;
  case vkNone:
  case vkText:
    break;
  }
  // The effect may throw as well (Rejected, AddStream or a setter); by then the text has already
  // been converted.
  row->Effect(*this, argument);
}

} // namespace engine
