// What the catalogue's encoder choices and the formats themselves ask of the
// engine: encoder display names to engine encoder names, and the settings
// each format sets whatever its page shows.
#include "profiles/format_catalogue.h"

#include "profiles/text_rules.h"

#include <algorithm>

namespace profiles {
namespace {

using enum TEncoderKind;

// Every name a box offers, to the libraries' encoder nearest to it; DivX
// and Xvid files are MPEG-4 Part 2 known to players by their tag.
// clang-format off
constexpr TEncoderName kEncoderNames[] = {
    {ekVideo, "XviD", "libxvid", "XVID"},
    {ekVideo, "Xvid", "libxvid", "XVID"},
    {ekVideo, "X264", "libx264"},
    {ekVideo, "Divx", "mpeg4", "DIVX"},
    {ekVideo, "Ms-mpeg4", "msmpeg4"},
    {ekVideo, "Ms-mpeg4v2", "msmpeg4v2"},
    {ekVideo, "H263", "h263"},
    {ekVideo, "H263p", "h263p"},
    {ekVideo, "H264", "libx264"},
    {ekVideo, "huffYUV", "huffyuv"},
    {ekVideo, "M-JPEG", "mjpeg"},
    {ekVideo, "Flv", "flv"},
    {ekAudio, "AAC", kAacEncoder},
    {ekAudio, "AC3", "ac3"},
    {ekAudio, "FLAC", "flac"},
    {ekAudio, "MP3", "libmp3lame"},
    {ekAudio, "Wav", "pcm_s16le"},
};
// clang-format on

// Flash audio takes only these rates.
constexpr int kFlvSampleRates[] = {11025, 22050, 44100};

// clang-format off
constexpr TFormatSettings kFormatSettings[] = {
    {.Suffix = ".flv", .AudioSampleRate = 22050, .KeptSampleRates = kFlvSampleRates},
    {.Suffix = ".ogg", .VideoCodec = "libtheora", .AudioCodec = "flac"},
    {.Suffix = ".psp", .OutputFormat = "psp", .VideoCodec = "mpeg4", .AudioCodec = kAacEncoder,
     .AudioSampleRate = 24000, .FrameRate = "15000/1001", .RenamedSuffix = ".psp.mp4"},
    {.Suffix = ".rm10", .VideoCodec = "rv10", .RenamedSuffix = ".rm"},
    {.Suffix = ".rm20", .VideoCodec = "rv20", .RenamedSuffix = ".rm"},
    {.Suffix = ".mp4"},
    {.Suffix = ".wmv", .VideoCodec = "wmv2", .AudioCodec = "wmav2"},
    {.Suffix = ".mkv", .VideoCodec = "libx264"},
    {.Suffix = ".wma", .AudioCodec = "wmav2", .DisableVideo = true},
    {.Suffix = ".3gp", .AudioChannels = 1, .AudioSampleRate = 8000, .AudioBitRate = 7400,
     .FrameSize = "128x96"},
};
// clang-format on

} // namespace

std::span<const TEncoderName> EncoderNames() {
  return kEncoderNames;
}

std::span<const TFormatSettings> FormatSettings() {
  return kFormatSettings;
}

const TEncoderName* FindEncoderName(TEncoderKind kind, std::string_view displayName) {
  const auto found = std::ranges::find_if(kEncoderNames, [&](const TEncoderName& row) {
    return row.Kind == kind && SameTextIgnoringCase(row.DisplayName, displayName);
  });
  return found == std::end(kEncoderNames) ? nullptr : &*found;
}

std::string_view EngineEncoderName(TEncoderKind kind, std::string_view displayName) {
  const TEncoderName* row = FindEncoderName(kind, displayName);
  return row ? row->EngineName : std::string_view{};
}

} // namespace profiles
