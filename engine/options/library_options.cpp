// Options of the media libraries' own contexts ("g", "maxrate", "flags",
// "sws_flags", ...). They are set on the session's defaults contexts, from
// which input opening and output creation copy them (OptionNames keeps the
// order), and names that only a codec or muxer chosen later can know are
// kept for it.
#include "engine/session.h"
#include "medialib/media_library.h"
#include "platform/text_format.h"
#include "platform/text_rules.h"

#include <cctype>
#include <string_view>

namespace engine {

namespace {

// The option flag set of each media type, indexed by AVMEDIA_TYPE_*: the
// data and attachment defaults take every codec option.
constexpr int kMediaTypeFlags[kMediaTypeCount] = {AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM,
                                                  0, AV_OPT_FLAG_SUBTITLE_PARAM, 0};

// Options whose stream kinds the library has widened since the option
// vocabulary was defined ("b" is now flagged for audio too, so
// "ab=64000 b=800000" gave 800 kbit/s audio): each keeps the kind it always
// meant. "ab" is the audio one.
constexpr std::string_view kVideoOnlyOptions[] = {"b", "maxrate", "minrate", "bufsize", "trellis"};

bool OptionMeantFor(std::string_view name, int mediaType) {
  for (std::string_view videoOnly : kVideoOnlyOptions)
    if (name == videoOnly)
      return mediaType == AVMEDIA_TYPE_VIDEO;
  return true;
}

// Only the generic contexts are searched: private options of a codec or a
// muxer are not reachable from a defaults context.
const AVOption* FindOption(void* context, const char* name, int flags = 0) {
  return context ? ff::av_opt_find(context, name, nullptr, flags, 0) : nullptr;
}

// Sets the option and gives its description, or nullptr when the context
// does not know the name or refuses the value.
const AVOption* SetContextOption(void* context, const char* name, const std::string& value) {
  const AVOption* option = FindOption(context, name);
  if (!option || ff::av_opt_set(context, name, value.c_str(), 0) < 0)
    return nullptr;
  return option;
}

// The media type whose codec defaults a one-letter prefix names ("ab" is
// the audio "b"); -1 for any other first letter.
int PrefixMediaType(std::string_view name) {
  if (name.empty())
    return -1;
  switch (name.front()) {
  case 'a':
    return AVMEDIA_TYPE_AUDIO;
  case 'v':
    return AVMEDIA_TYPE_VIDEO;
  case 's':
    return AVMEDIA_TYPE_SUBTITLE;
  default:
    return -1;
  }
}

// The "+SCAN_OFFSET" flag of MPEG-2 encoding became the encoder's private
// "scan_offset" option. Removes it (with its sign) from a "flags" value and
// gives "1" or "0"; empty when the value does not hold it.
std::string TakeScanOffsetFlag(std::string& flags) {
  constexpr std::string_view kFlag = "scan_offset";
  for (std::size_t at = 0; at + kFlag.size() < flags.size() + 1; ++at) {
    if (at == 0 || (flags[at - 1] != '+' && flags[at - 1] != '-'))
      continue;
    const std::size_t end = at + kFlag.size();
    if (end < flags.size() && flags[end] != '+' && flags[end] != '-')
      continue;
    if (!platform::SameTextIgnoringCase(std::string_view(flags).substr(at, kFlag.size()), kFlag))
      continue;
    const std::string setting = flags[at - 1] == '+' ? "1" : "0";
    flags.erase(at - 1, kFlag.size() + 1);
    return setting;
  }
  return {};
}

} // namespace

bool TCustomFFmpegHlpr::SetLibraryOption(const std::string& name, const std::string& value) {
  if (platform::Trim(name).empty() || platform::Trim(value).empty())
    return false;

  // Names renamed since the option vocabulary was made act on their
  // successors.
  if (name == "gop")
    return SetLibraryOption("g", value);
  if (name == "muxrate" && !FindOption(FormatDefaults.get(), "muxrate")) {
    PrivateFormatOptions.Set("muxrate", value.c_str());
    return true;
  }
  if (name == "flags") {
    std::string flags = value;
    const std::string scanOffset = TakeScanOffsetFlag(flags);
    if (!scanOffset.empty()) {
      PrivateCodecOptions[AVMEDIA_TYPE_VIDEO].Set("scan_offset", scanOffset.c_str());
      return platform::Trim(flags).empty() || SetLibraryOption(name, flags);
    }
  }

  const char* optionName = name.c_str();
  void* videoDefaults = CodecDefaults[AVMEDIA_TYPE_VIDEO].get();
  const AVOption* option = nullptr;
  bool known = false;
  for (int type = 0; type < kMediaTypeCount; ++type) {
    if (FindOption(videoDefaults, optionName, kMediaTypeFlags[type]) &&
        OptionMeantFor(name, type)) {
      known = true;
      option = SetContextOption(CodecDefaults[type].get(), optionName, value);
    }
  }
  if (!option) {
    known = known || FindOption(FormatDefaults.get(), optionName) ||
            FindOption(ScalerDefaults.get(), optionName);
    option = SetContextOption(FormatDefaults.get(), optionName, value);
  }
  if (!option)
    option = SetContextOption(ScalerDefaults.get(), optionName, value);
  const int prefixType = PrefixMediaType(name);
  if (!option && prefixType >= 0) {
    known = known || FindOption(CodecDefaults[prefixType].get(), optionName + 1);
    option = SetContextOption(CodecDefaults[prefixType].get(), optionName + 1, value);
  }
  if (!option) {
    // Private options of the codec or muxer chosen later (x264 "preset",
    // "crf", ...): kept for whichever of them knows the name.
    if (!known) {
      for (int type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE})
        PrivateCodecOptions[type].Set(optionName, value.c_str());
      PrivateFormatOptions.Set(optionName, value.c_str());
    }
    return false;
  }

  OptionNames.emplace_back(option->name);
  if (CodecDefaults[AVMEDIA_TYPE_VIDEO] && CodecDefaults[AVMEDIA_TYPE_VIDEO]->debug != 0) {
    ff::av_log_set_level(medialib::LibraryLogLevel(2));
    medialib::SetLogThreshold(2);
    Verbose = 2;
  }
  return true;
}

bool TCustomFFmpegHlpr::SetLibraryOptionInt(const std::string& name, int64_t value) {
  return SetLibraryOption(name, std::to_string(value));
}

bool TCustomFFmpegHlpr::SetBitRateOption(const std::string& name, const std::string& value) {
  const bool result = SetLibraryOption(name, value);
  if (result && HasLogHandler()) {
    const int type = !name.empty() && name.front() == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
    int64_t bitRate = 0;
    if (CodecDefaults[type] &&
        ff::av_opt_get_int(CodecDefaults[type].get(), "b", 0, &bitRate) >= 0 && bitRate < 1000)
      Log(1, "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not "
             "kbits/s");
  }
  return result;
}

} // namespace engine
