// Blocks of "name=value" lines, as the converter hands them to a session.
#include "engine/session.h"
#include "platform/text_format.h"

namespace engine {

namespace {

// CR LF and lone CR become LF.
std::string NormaliseLineBreaks(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      result += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

} // namespace

// Lines are neither trimmed nor skipped: the first failing line ends the
// block, and what earlier lines set stays set.
void TCustomFFmpegHlpr::ApplyOptionLines(const std::string& text) {
  const std::string lines = NormaliseLineBreaks(platform::Trim(text));
  std::size_t begin = 0;
  while (begin < lines.size()) {
    std::size_t end = lines.find('\n', begin);
    if (end == std::string::npos)
      end = lines.size();
    const std::string line = lines.substr(begin, end - begin);
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
      SetOption(line, "");
    else
      SetOption(line.substr(0, equals), line.substr(equals + 1));
    begin = end + 1;
  }
}

} // namespace engine
