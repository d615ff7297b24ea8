/*
 * Makes the names of converted files: NextOutputName steps the "(new)" or "(newN)" counter in a
 * name's leaf, or starts one before its extension, and OutputNameExists tells whether to step
 * again.
 */
#include "platform/output_names.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace platform {

std::string NumberedOutputName(const std::string& base, int n, const std::string& suffix) {
  return base + (n == 0 ? "(new)" : "(new" + std::to_string(n) + ")") + suffix;
}

std::string NextOutputName(const std::string& path) {
  const std::size_t leaf = path.find_last_of('/') + 1; // 0 without a folder
  const std::size_t open = path.rfind("(new");
  if (open != std::string::npos && open >= leaf) {
    std::size_t close = open + 4;
    while (close < path.size() && std::isdigit(static_cast<unsigned char>(path[close])))
      ++close;
    // At most nine digits keep stoi within int; "d/clip(new4)_dvd_pal.mpg" gives n 4 and the
    // suffix "_dvd_pal.mpg".
    if (close < path.size() && path[close] == ')' && close - (open + 4) <= 9) {
      const int n = close == open + 4 ? 0 : std::stoi(path.substr(open + 4, close - open - 4));
      return NumberedOutputName(path.substr(0, open), n + 1, path.substr(close + 1));
    }
  }
  std::size_t dot = path.rfind('.');
  // A dot in the folder part or at the leaf's start (".profile") is no extension, so the counter
  // goes at the end.
  if (dot == std::string::npos || dot <= leaf)
    dot = path.size();
  return NumberedOutputName(path.substr(0, dot), 1, path.substr(dot));
}

bool OutputNameExists(const std::string& path) {
  std::error_code error;
  const auto type = std::filesystem::symlink_status(path, error).type();
  return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

} // namespace platform
