// Codec names of the next file or stream, stream copy, and codec lookup.
#include "engine/session.h"
#include "platform/text_format.h"

namespace engine {

namespace {

// "copy" marks the media type for stream copy and leaves the name unset;
// a later name does not clear the copy mark of the same file.
void SetCodecName(const std::string& name, std::string& codecName, int& streamCopy) {
  if (name.empty())
    return;
  codecName.clear();
  if (name == "copy")
    streamCopy = 1;
  else
    codecName = name;
}

} // namespace

void TCustomFFmpegHlpr::SetVideoCodec(const std::string& name) {
  SetCodecName(name, VideoCodecName, VideoStreamCopy);
}

void TCustomFFmpegHlpr::SetAudioCodec(const std::string& name) {
  SetCodecName(name, AudioCodecName, AudioStreamCopy);
}

void TCustomFFmpegHlpr::SetSubtitleCodec(const std::string& name) {
  SetCodecName(name, SubtitleCodecName, SubtitleStreamCopy);
}

bool TCustomFFmpegHlpr::FindCodec(const std::string& name, AVMediaType type, bool encoder,
                                  AVCodecID& id) {
  id = AV_CODEC_ID_NONE;
  if (name.empty())
    return true;
  const AVCodec* codec = encoder ? ff::avcodec_find_encoder_by_name(name.c_str())
                                 : ff::avcodec_find_decoder_by_name(name.c_str());
  const char* role = encoder ? "encoder" : "decoder";
  if (!codec) {
    ErrorText = platform::FormatText("Unknown %s '%s'", role, name.c_str());
    return false;
  }
  if (codec->type != type) {
    ErrorText = platform::FormatText("Invalid %s type '%s'", role, name.c_str());
    return false;
  }
  id = codec->id;
  return true;
}

} // namespace engine
