/*
 * Reads box and edit texts as whole integers and finds the extension of the file name that ends a
 * path.
 */
#include "profiles/text_rules.h"

#include <charconv>

namespace profiles {

int IntegerOr(std::string_view text, int fallback) {
  // from_chars accepts no '+', so a single one is dropped; "+-5" keeps it and fails.
  if (text.starts_with('+') && !text.starts_with("+-"))
    text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A partial parse ("12a") or empty text gives the fallback.
  return error == std::errc{} && end == text.data() + text.size() && !text.empty() ? value
                                                                                   : fallback;
}

std::string_view FileNameExtension(std::string_view path) {
  // Without a '/', npos + 1 wraps to 0 and the whole path is the name.
  const std::string_view name = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

} // namespace profiles
