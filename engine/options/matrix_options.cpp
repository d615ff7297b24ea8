// Quantiser matrices ("intra_matrix", "inter_matrix"): 64 coefficients
// separated by commas.
#include "engine/session.h"
#include "platform/text_format.h"

#include <cctype>
#include <charconv>

namespace engine {

namespace {

constexpr int kMatrixSize = 64;

// The decimal number at the start of the text, like C's atoi: leading
// blanks, a sign, the digits up to the first other character; 0 when there
// are none. Matrix entries are 16-bit, so larger numbers wrap as they would
// in the encoder's table.
uint16_t LeadingCoefficient(const std::string& text, std::size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
    ++at;
  if (at < text.size() && text[at] == '+')
    ++at;
  long long value = 0;
  std::from_chars(text.data() + at, text.data() + text.size(), value);
  return static_cast<uint16_t>(value);
}

} // namespace

std::vector<uint16_t> TCustomFFmpegHlpr::ParseMatrix(const std::string& text) {
  std::vector<uint16_t> matrix(kMatrixSize, 0);
  std::size_t at = 0;
  for (int i = 0; i < kMatrixSize; ++i) {
    matrix[i] = LeadingCoefficient(text, at);
    if (i == kMatrixSize - 1)
      break;
    const std::size_t comma = text.find(',', at);
    if (comma == std::string::npos)
      throw FFMpegException(
          platform::FormatText("Syntax error in matrix \"%s\" at coeff %d", text.c_str(), i));
    at = comma + 1;
  }
  return matrix;
}

} // namespace engine
