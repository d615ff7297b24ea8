// Quantiser matrices ("intra_matrix", "inter_matrix"): 64 coefficients
// separated by commas.
#include "engine/session.h"
#include "platform/text_format.h"

#include <charconv>
#include <string_view>

namespace engine {

namespace {

constexpr int kMatrixSize = 64;

// One coefficient: an integer from 1 to 255, blanks around it allowed. An
// encoder divides by the coefficients, so 0 (or a text that is no number)
// must never reach it.
bool ParseCoefficient(std::string_view text, uint16_t& value) {
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  if (first == std::string_view::npos)
    return false;
  text = text.substr(first, last - first + 1);
  if (text.front() == '+')
    text.remove_prefix(1);
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1 || number > 255)
    return false;
  value = static_cast<uint16_t>(number);
  return true;
}

} // namespace

// 64 coefficients separated by commas; the error names the first one that
// is missing or wrong (64 for a coefficient too many).
std::vector<uint16_t> TCustomFFmpegHlpr::ParseMatrix(const std::string& text) {
  std::vector<uint16_t> matrix(kMatrixSize, 0);
  auto refuse = [&text](int index) {
    return FFMpegException(
        platform::FormatText("Syntax error in matrix \"%s\" at coeff %d", text.c_str(), index));
  };
  std::size_t at = 0;
  for (int i = 0; i < kMatrixSize; ++i) {
    const std::size_t comma = text.find(',', at);
    const std::size_t end = comma == std::string::npos ? text.size() : comma;
    if (!ParseCoefficient(std::string_view(text).substr(at, end - at), matrix[i]))
      throw refuse(i);
    if (i == kMatrixSize - 1) {
      if (comma != std::string::npos)
        throw refuse(kMatrixSize);
      break;
    }
    if (comma == std::string::npos)
      throw refuse(i);
    at = comma + 1;
  }
  return matrix;
}

} // namespace engine
