// What the catalogue's encoder choices ask of the engine: encoder display
// names to the engine's encoders.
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

} // namespace

std::span<const TEncoderName> EncoderNames() {
  return kEncoderNames;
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
