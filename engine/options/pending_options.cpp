/*
 * Copies library options by name from one object to another, and clears the stream choices a
 * session holds for one media type. Copying keeps only options found on the source whose flags
 * hold all required bits. The source's current value is carried over as text.
 */
#include "engine/options/pending_options.h"

#include "medialib/ff.h"

namespace engine {

void CopyPendingOptions(const std::vector<std::string>& optionNames, void* defaults, void* target,
                        int requiredFlags) {
  if (!defaults || !target)
    return;
  for (const std::string& name : optionNames) {
    const AVOption* option = ff::av_opt_find(defaults, name.c_str(), nullptr, 0, 0);
    // With requiredFlags 0 every found option passes. With a flag such as
    // AV_OPT_FLAG_ENCODING_PARAM, only options carrying that bit are copied.
    if (!option || (option->flags & requiredFlags) != requiredFlags)
      continue;
    uint8_t* value = nullptr;
    if (ff::av_opt_get(defaults, name.c_str(), 0, &value) < 0 || !value)
      continue;
    medialib::TLibraryMemoryPtr owner(value);
    ff::av_opt_set(target, name.c_str(), reinterpret_cast<const char*>(value), 0);
  }
}

void ClearPendingStreamOptions(TSessionOptions& options, AVMediaType type) {
  switch (type) {
  case AVMEDIA_TYPE_VIDEO:
    options.VideoDisable = false;
    options.VideoCodecName.clear();
    options.VideoStreamCopy = 0;
    break;
  case AVMEDIA_TYPE_AUDIO:
    options.AudioDisable = false;
    options.AudioCodecName.clear();
    options.AudioStreamCopy = 0;
    options.AudioLanguage.clear();
    break;
  case AVMEDIA_TYPE_SUBTITLE:
    options.SubtitleDisable = false;
    options.SubtitleCodecName.clear();
    options.SubtitleStreamCopy = 0;
    options.SubtitleLanguage.clear();
    break;
  // Any other media type, such as data or attachment, leaves the options unchanged.
  default:
    break;
  }
}

} // namespace engine
