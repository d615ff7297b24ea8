/*
 * Reads a --from-file list whole into memory and only then splits it into names. As a result,
 * nothing is appended to the caller's vector when reading fails or when the text holds a NUL.
 */
#include "cli/file_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace cli {

namespace {

std::string ListName(const std::string& list) {
  return list == "-" ? std::string("standard input") : "'" + list + "'";
}

// The names of the whole text, or an error.
std::string SplitNames(std::string_view text, const std::string& list,
                       std::vector<std::string>& files) {
  if (text.find('\0') != std::string_view::npos)
    return "The list of files " + ListName(list) + " holds a NUL byte, which no file name can";
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // At most one CR comes off each line: "a\r\n\r\nb" gives "a" and "b", and the CR-only line,
    // left empty, is skipped.
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    if (!line.empty())
      files.emplace_back(line);
  }
  return {};
}

} // namespace

std::string ReadFileList(const std::string& list, std::vector<std::string>& files) {
  using TFile = std::unique_ptr<std::FILE, decltype(&std::fclose)>;
  // The unique_ptr closes only a file it opened: standard input stays open, and a null pointer
  // never reaches fclose.
  TFile opened(list == "-" ? nullptr : std::fopen(list.c_str(), "rb"), &std::fclose);
  std::FILE* stream = list == "-" ? stdin : opened.get();
  if (!stream)
    return "Could not read the list of files " + ListName(list) + ": " + std::strerror(errno);
  std::string text;
  char buffer[64 * 1024];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
    text.append(buffer, got);
  // fread returning 0 means either end of file or an error; ferror tells which.
  if (std::ferror(stream))
    return "Could not read the list of files " + ListName(list) + ": " + std::strerror(errno);
  return SplitNames(text, list, files);
}

} // namespace cli
