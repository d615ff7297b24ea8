// Target presets: one step that makes an output a standard disc stream (VCD,
// SVCD, DVD, DV). Each preset is a list of rows applied in order through the
// session's ordinary option operations, so preset values land where a user's
// options would and follow the same pending-option rules at output creation.
#include "engine/session.h"
#include "platform/text_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace engine {
namespace {

enum class TNorm { nmPal, nmNtsc, nmFilm };

// What a preset row sets, and through which operation.
enum class TPresetSetting {
  psVideoCodec,     // SetVideoCodec
  psAudioCodec,     // SetAudioCodec
  psOutputFormat,   // SetOutputFormat
  psFrameSize,      // SetFrameSize
  psPixFmt,         // SetPixFmt
  psFrameRate,      // SetFrameRate with the norm's rate (the row has no value)
  psLibrary,        // SetLibraryOption(Name, value)
  psSampleRate,     // AudioSampleRate := value
  psChannels,       // AudioChannels := value
  psStereoFromMono, // AudioChannels := 2 when it was 1 (more channels are kept)
  psMuxPreload,     // MuxPreload := value, seconds
  psDefaultAspect,  // SetAspect(value) only when no aspect is set (pictures stretched)
  psFrameShapes,    // the frame shapes the format can flag (pictures keeping their shape)
};

struct TPresetRow {
  TPresetSetting Setting;
  const char* Name; // library option name of a psLibrary row, else nullptr
  const char* Pal;  // value for PAL
  const char* Ntsc; // value for NTSC and film
};

constexpr TPresetRow Row(TPresetSetting setting, const char* pal = nullptr,
                         const char* ntsc = nullptr) {
  return {setting, nullptr, pal, ntsc ? ntsc : pal};
}

constexpr TPresetRow Library(const char* name, const char* pal, const char* ntsc = nullptr) {
  return {TPresetSetting::psLibrary, name, pal, ntsc ? ntsc : pal};
}

using enum TPresetSetting;

// One row per line, as the tables read.
// clang-format off
constexpr TPresetRow kVcd[] = {
    Row(psVideoCodec, "mpeg1video"),
    Row(psAudioCodec, "mp2"),
    Row(psOutputFormat, "vcd"),
    Row(psFrameSize, "352x288", "352x240"),
    Row(psFrameRate),
    Library("gop", "15", "18"),
    Library("b", "1150000"),
    Library("maxrate", "1150000"),
    Library("minrate", "1150000"),
    Library("bufsize", "327680"),
    Library("ab", "224000"),
    Row(psSampleRate, "44100"),
    Row(psChannels, "2"),
    Library("packetsize", "2324"),
    Library("muxrate", "1411200"),
    Row(psMuxPreload, "0.44"),
    Row(psDefaultAspect, "4:3"),
    Row(psFrameShapes, "4:3"),
};

constexpr TPresetRow kSvcd[] = {
    Row(psVideoCodec, "mpeg2video"),
    Row(psAudioCodec, "mp2"),
    Row(psOutputFormat, "svcd"),
    Row(psFrameSize, "480x576", "480x480"),
    Row(psFrameRate),
    Library("gop", "15", "18"),
    Library("b", "2040000"),
    Library("maxrate", "2516000"),
    Library("minrate", "0"),
    Library("bufsize", "1835008"),
    Library("flags", "+SCAN_OFFSET"),
    Library("ab", "224000"),
    Row(psSampleRate, "44100"),
    Library("packetsize", "2324"),
    Row(psStereoFromMono),
    Row(psDefaultAspect, "4:3"),
    Row(psFrameShapes, "4:3"),
};

constexpr TPresetRow kDvd[] = {
    Row(psVideoCodec, "mpeg2video"),
    Row(psAudioCodec, "ac3"),
    Row(psOutputFormat, "dvd"),
    Row(psFrameSize, "720x576", "720x480"),
    Row(psFrameRate),
    Library("gop", "15", "18"),
    Library("b", "6000000"),
    Library("maxrate", "9000000"),
    Library("minrate", "0"),
    Library("bufsize", "1835008"),
    Library("packetsize", "2048"),
    Library("muxrate", "10080000"),
    Library("ab", "448000"),
    Row(psSampleRate, "48000"),
    Row(psStereoFromMono),
    Row(psDefaultAspect, "16:9"),
    Row(psFrameShapes, "4:3 16:9"),
};

// DV (25 Mbit/s) samples chroma 4:2:0 in PAL and 4:1:1 in NTSC; DV50 is
// 4:2:2 in both.
constexpr TPresetRow kDv[] = {
    Row(psOutputFormat, "dv"),
    Row(psFrameSize, "720x576", "720x480"),
    Row(psPixFmt, "yuv420p", "yuv411p"),
    Row(psFrameRate),
    Row(psSampleRate, "48000"),
    Row(psChannels, "2"),
};

constexpr TPresetRow kDv50[] = {
    Row(psOutputFormat, "dv"),
    Row(psFrameSize, "720x576", "720x480"),
    Row(psPixFmt, "yuv422p"),
    Row(psFrameRate),
    Row(psSampleRate, "48000"),
    Row(psChannels, "2"),
};

// clang-format on

struct TPreset {
  std::string_view Type;
  std::span<const TPresetRow> Rows;
};

constexpr TPreset kPresets[] = {
    {"vcd", kVcd}, {"svcd", kSvcd}, {"dvd", kDvd}, {"dv", kDv}, {"dv50", kDv50},
};

const char* FrameRateOf(TNorm norm) {
  switch (norm) {
  case TNorm::nmPal:
    return "25";
  case TNorm::nmNtsc:
    return "30000/1001";
  case TNorm::nmFilm:
    break;
  }
  return "24000/1001";
}

std::optional<TNorm> NamedNorm(const std::string& name) {
  if (name == "pal")
    return TNorm::nmPal;
  if (name == "ntsc")
    return TNorm::nmNtsc;
  if (name == "film")
    return TNorm::nmFilm;
  return std::nullopt;
}

// The norm a frame rate stands for: 25 is PAL; 29.97 and 23.976 (film as
// broadcast in NTSC lands) are NTSC. The rate is compared in thousandths.
std::optional<TNorm> NormOfRate(AVRational rate) {
  if (rate.den == 0)
    return std::nullopt;
  const long long milliHertz = std::llround(rate.num * 1000.0 / rate.den);
  if (milliHertz == 25000)
    return TNorm::nmPal;
  if (milliHertz == 29970 || milliHertz == 23976)
    return TNorm::nmNtsc;
  return std::nullopt;
}

bool IsSet(AVRational rate) {
  return rate.num > 0 && rate.den > 0;
}

// The frame rate of an input's video stream: its decoder context's rate as
// the input was opened, else what the demuxer found.
AVRational StreamFrameRate(const TInputFile& input, unsigned index) {
  const AVStream* stream = input.Context->streams[index];
  if (index < input.Codecs.size() && input.Codecs[index] && IsSet(input.Codecs[index]->framerate))
    return input.Codecs[index]->framerate;
  if (IsSet(stream->r_frame_rate))
    return stream->r_frame_rate;
  return stream->avg_frame_rate;
}

// The first video stream of the opened inputs whose rate is a norm's.
std::optional<TNorm> NormOfInputs(const TCustomFFmpegHlpr& session) {
  for (int i = 0; i < session.InputFileCount; ++i) {
    const TInputFile& input = session.InputFiles[i];
    if (!input.Context)
      continue;
    for (unsigned s = 0; s < input.Context->nb_streams; ++s) {
      if (input.Context->streams[s]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        continue;
      if (const auto norm = NormOfRate(StreamFrameRate(input, s)))
        return norm;
    }
  }
  return std::nullopt;
}

TNorm DetectNorm(TCustomFFmpegHlpr& session, const std::string& fallbackNorm) {
  if (session.FrameRate.den == 0)
    throw FFMpegException("frame_rate is invalid.");
  std::optional<TNorm> norm = NormOfRate(session.FrameRate);
  if (!norm)
    norm = NormOfInputs(session);
  if (!norm)
    norm = fallbackNorm == "film"   ? TNorm::nmFilm
           : fallbackNorm == "ntsc" ? TNorm::nmNtsc
                                    : TNorm::nmPal;
  if (session.Verbose > 0 && session.HasLogHandler())
    session.Log(
        1, platform::FormatText("Assuming %s for target.", *norm == TNorm::nmPal ? "PAL" : "NTSC"));
  return *norm;
}

// Numbers of the preset tables, which are written as text like every value.
template <class T> T NumberOf(const char* text) {
  T value{};
  std::from_chars(text, text + std::char_traits<char>::length(text), value);
  return value;
}

// "4:3 16:9" as shapes (width / height).
std::vector<float> FrameShapesOf(std::string_view text) {
  std::vector<float> shapes;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view shape = text.substr(0, end);
    const std::size_t colon = shape.find(':');
    shapes.push_back(NumberOf<float>(std::string(shape.substr(0, colon)).c_str()) /
                     NumberOf<float>(std::string(shape.substr(colon + 1)).c_str()));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return shapes;
}

// A target's pictures come from an input's pictures: an input without one
// is refused before anything of the preset applies.
void RequirePicture(TCustomFFmpegHlpr& session, std::string_view type) {
  if (session.InputFileCount == 0 || session.CheckInputMediaTypes().HasVideo)
    return;
  const char* what = type == "vcd"    ? "A VCD"
                     : type == "svcd" ? "An SVCD"
                     : type == "dvd"  ? "A DVD"
                                      : "A DV file";
  throw FFMpegException(platform::FormatText("%s needs a picture: the input has none", what));
}

void ApplyRow(TCustomFFmpegHlpr& session, const TPresetRow& row, TNorm norm) {
  const char* value = norm == TNorm::nmPal ? row.Pal : row.Ntsc;
  switch (row.Setting) {
  case psVideoCodec:
    session.SetVideoCodec(value);
    break;
  case psAudioCodec:
    session.SetAudioCodec(value);
    break;
  case psOutputFormat:
    session.SetOutputFormat(value);
    break;
  case psFrameSize:
    session.SetFrameSize(value);
    break;
  case psPixFmt:
    session.SetPixFmt(value);
    break;
  case psFrameRate:
    session.SetFrameRate(FrameRateOf(norm));
    break;
  case psLibrary:
    session.SetLibraryOption(row.Name, value);
    break;
  case psSampleRate:
    session.AudioSampleRate = NumberOf<int>(value);
    break;
  case psChannels:
    session.AudioChannels = NumberOf<int>(value);
    break;
  case psStereoFromMono:
    if (session.AudioChannels == 1)
      session.AudioChannels = 2;
    break;
  case psMuxPreload:
    session.MuxPreload = NumberOf<float>(value);
    break;
  case psDefaultAspect:
    if (session.FrameAspectRatio == 0 && !session.KeepPictureShape)
      session.SetAspect(value);
    break;
  case psFrameShapes:
    if (session.KeepPictureShape)
      session.TargetFrameShapes = FrameShapesOf(value);
    break;
  }
}

} // namespace

void TCustomFFmpegHlpr::SetTarget(const std::string& text) {
  static constexpr std::pair<std::string_view, const char*> kNormPrefixes[] = {
      {"pal-", "pal"}, {"ntsc-", "ntsc"}, {"film-", "film"}};
  const std::string target = platform::Trim(text);
  for (const auto& [prefix, norm] : kNormPrefixes)
    if (target.starts_with(prefix)) {
      ApplyTargetPreset(target.substr(prefix.size()), norm, "ntsc");
      return;
    }
  ApplyTargetPreset(target, "auto", "ntsc");
}

void TCustomFFmpegHlpr::ApplyTargetPreset(const std::string& type, const std::string& norm,
                                          const std::string& fallbackNorm) {
  const TPreset* preset = std::ranges::find(kPresets, type, &TPreset::Type);
  if (preset != std::end(kPresets))
    RequirePicture(*this, type);
  const std::optional<TNorm> named = NamedNorm(norm);
  const TNorm chosen = named ? *named : DetectNorm(*this, fallbackNorm);
  if (preset == std::end(kPresets))
    throw FFMpegException("Unknown target type");
  for (const TPresetRow& row : preset->Rows)
    ApplyRow(*this, row, chosen);
}

} // namespace engine
