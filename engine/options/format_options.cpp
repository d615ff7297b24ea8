// Forced input and output formats ("f" and the converter's direct setters).
#include "engine/session.h"
#include "platform/text_format.h"

namespace engine {

namespace {

// "pgmyuv" is read and written through the image sequence format now; the
// session remembers that it was asked for.
std::string FormatLookupName(TCustomFFmpegHlpr& session, const std::string& name) {
  // Only "pgmyuv" is swapped; it also sets PgmyuvCompat, which makes OpenInputFile force the
  // PGMYUV decoder for the next input file's video.
  if (name != "pgmyuv")
    return name;
  session.PgmyuvCompat = 1;
  session.Log(1, "pgmyuv format is deprecated, use image2");
  return "image2";
}

const AVInputFormat* FindInputFormat(const std::string& name) {
  return ff::av_find_input_format(name.c_str());
}

const AVOutputFormat* FindOutputFormat(const std::string& name) {
  // The muxer is matched by short name only: no file name or MIME type is given to fall back on.
  return ff::av_guess_format(name.c_str(), nullptr, nullptr);
}

} // namespace

void TCustomFFmpegHlpr::SetInputFormat(const std::string& name) {
  if (name.empty())
    return;
  const std::string lookup = FormatLookupName(*this, name);
  const AVInputFormat* format = FindInputFormat(lookup);
  // The error names the looked-up name, so an unknown "pgmyuv" would be reported as "image2".
  if (!format)
    throw FFMpegException(platform::FormatText("Unknown input format: %s", lookup.c_str()));
  // OpenInputFile uses the forced format for the next file and then clears it, whether or not that
  // file opens.
  ForcedInputFormat = format;
}

void TCustomFFmpegHlpr::SetOutputFormat(const std::string& name) {
  if (name.empty())
    return;
  const std::string lookup = FormatLookupName(*this, name);
  const AVOutputFormat* format = FindOutputFormat(lookup);
  if (!format)
    throw FFMpegException(platform::FormatText("Unknown output format: %s", lookup.c_str()));
  ForcedOutputFormat = format;
}

void TCustomFFmpegHlpr::SetFormat(const std::string& name) {
  if (name.empty())
    return;
  const std::string lookup = FormatLookupName(*this, name);
  const AVInputFormat* input = FindInputFormat(lookup);
  const AVOutputFormat* output = FindOutputFormat(lookup);
  // It fails only when neither direction knows the name. Otherwise a null result still overwrites
  // that side: a name known only as a muxer clears an earlier forced input format.
  if (!input && !output)
    throw FFMpegException(
        platform::FormatText("Unknown input or output format: %s", lookup.c_str()));
  ForcedInputFormat = input;
  ForcedOutputFormat = output;
}

} // namespace engine
