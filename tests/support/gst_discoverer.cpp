/*
 * Runs gst-discoverer-1.0 through a shell and turns its text report into a TDiscoveredMedia.
 * GStreamer is pointed at a private folder of links to its system plugins, leaving out
 * libgstlibav.so. IndependentPlugins builds that folder once per process, in the folder where
 * gst-inspect-1.0 finds coreelements. IndependentGStreamer puts the environment that selects the
 * folder in front of any GStreamer command. DiscoverWithGStreamer parses the report line by line
 * into streams, a duration and a count of missing decoders.
 */
#include "tests/support/gst_discoverer.h"

#include "tests/support/test_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace testsupport {
namespace {

// "0:00:01.044000000" as seconds (read as whole numbers, whatever the
// locale's decimal mark).
double ClockSeconds(const std::string& text) {
  // "0:00:01.044000000" reads as 0, 0, 1 and 44000000, so 1 + 0.044 = 1.044 s. Text that does not
  // fill all four fields gives 0.
  unsigned hours = 0, minutes = 0, seconds = 0, nanoseconds = 0;
  return std::sscanf(text.c_str(), "%u:%u:%u.%u", &hours, &minutes, &seconds, &nanoseconds) == 4
             ? hours * 3600.0 + minutes * 60.0 + seconds + nanoseconds / 1e9
             : 0;
}

// Single-quotes the text for the shell; each embedded quote becomes '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Only spaces, tabs and newlines are removed; text made only of them gives an empty string.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n");
  const auto last = text.find_last_not_of(" \t\n");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The value after "Name: " on a line of the report, if the line is that.
bool ValueOf(const std::string& line, const std::string& name, std::string& value) {
  const std::string key = name + ": ";
  // Leading spaces are skipped because the report indents nested details; the name must be
  // followed by ": " exactly.
  const auto at = line.find_first_not_of(' ');
  if (at == std::string::npos || line.compare(at, key.size(), key) != 0)
    return false;
  value = line.substr(at + key.size());
  return true;
}

// Collects standard output only (callers append 2>&1 to get errors too). The exit status is
// dropped by the pclose deleter, so only a failed popen throws.
std::string Output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe)
    throw std::runtime_error("Could not run " + command);
  std::string output;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe.get()))
    output += buffer;
  return output;
}

// GStreamer's plugins without the one that wraps our media libraries, as
// links in a folder of this test program, with a registry of their own.
const std::string& IndependentPlugins() {
  // Both statics live until the process ends, so the folder and its links are made on the first
  // call only. If the lambda throws, a later call tries again.
  static TTempDir dir;
  static const std::string folder = [] {
    // The first line that begins with "Filename " once trimmed holds the path of the coreelements
    // library. The 9 characters of that label are cut off, and the library's parent folder is
    // taken as GStreamer's plugin folder.
    const std::string core = Output("gst-inspect-1.0 coreelements 2>/dev/null");
    std::string library;
    std::istringstream lines(core);
    for (std::string line; library.empty() && std::getline(lines, line);)
      if (Trimmed(line).starts_with("Filename "))
        library = Trimmed(Trimmed(line).substr(9));
    const auto plugins = std::filesystem::path(library).parent_path();
    if (plugins.empty())
      throw std::runtime_error("GStreamer's plugin folder was not found (gst-inspect-1.0)");
    // Every entry of that folder except libgstlibav.so gets a link of the same name in the
    // temporary folder.
    for (const auto& entry : std::filesystem::directory_iterator(plugins))
      if (entry.path().filename() != "libgstlibav.so")
        std::filesystem::create_symlink(entry.path(), dir.Path() / entry.path().filename());
    return dir.Path().string();
  }();
  return folder;
}

// "16/15" as a number.
double Fraction(const std::string& text) {
  // "16/15" gives about 1.0667, and "1" with no slash gives 1. A zero or negative denominator
  // gives 1; text that is not a number makes std::stod throw.
  const size_t slash = text.find('/');
  const double num = std::stod(text.substr(0, slash));
  const double den = slash == std::string::npos ? 1 : std::stod(text.substr(slash + 1));
  return den > 0 ? num / den : 1;
}

} // namespace

int TDiscoveredMedia::CountOf(bool video) const {
  return static_cast<int>(std::ranges::count(Streams, video, &TDiscoveredStream::Video));
}

std::string IndependentGStreamer(const std::string& program) {
  const std::string& plugins = IndependentPlugins();
  // Both extra plugin paths are set empty and the system path is set to the link folder. A
  // registry inside that folder keeps the cache built for the normal plugin set from being reused.
  return "GST_PLUGIN_PATH_1_0= GST_PLUGIN_PATH= GST_PLUGIN_SYSTEM_PATH_1_0=" + Quoted(plugins) +
         " GST_REGISTRY_1_0=" + Quoted(plugins + "/.registry") + " " + program;
}

TDiscoveredMedia DiscoverWithGStreamer(const std::string& path) {
  TDiscoveredMedia media;
  // Standard error is merged, so the "Missing plugins" lines and any error text reach Report and
  // the parser below.
  media.Report = Output(IndependentGStreamer("gst-discoverer-1.0") + " " + Quoted(path) + " 2>&1");

  // A parser in front of a decoder shows as a stream with the parsed stream
  // indented under it: the innermost one describes what is decoded.
  size_t lastIndent = 0;
  std::istringstream lines(media.Report);
  for (std::string line, value; std::getline(lines, line);) {
    // On a blank line find_first_not_of gives npos; clamping it to the line's length leaves an
    // empty text instead of an out-of-range substr. Detail lines that come before the first
    // stream, other than Duration, are skipped.
    const size_t indent = std::min(line.find_first_not_of(' '), line.size());
    const std::string_view text = std::string_view(line).substr(indent);
    if (text.starts_with("(gstreamer|1.0|gst-discoverer-1.0|")) {
      ++media.MissingDecoders; // a line of the "Missing plugins" list
    } else if (text.starts_with("video #") || text.starts_with("audio #")) {
      const bool video = text.starts_with("video #");
      // A stream of the same kind indented deeper than the last one replaces it. So "video #0" at
      // indent 2 followed by "video #1" at indent 4 leaves only the inner one.
      if (!media.Streams.empty() && media.Streams.back().Video == video && indent > lastIndent)
        media.Streams.pop_back();
      media.Streams.push_back({video});
      lastIndent = indent;
    } else if (ValueOf(line, "Duration", value))
      media.DurationSeconds = ClockSeconds(value);
    else if (media.Streams.empty())
      continue;
    else if (ValueOf(line, "Width", value))
      media.Streams.back().Width = std::stoi(value);
    else if (ValueOf(line, "Height", value))
      media.Streams.back().Height = std::stoi(value);
    else if (ValueOf(line, "Pixel aspect ratio", value))
      media.Streams.back().PixelAspect = Fraction(value);
    else if (ValueOf(line, "Sample rate", value))
      media.Streams.back().SampleRate = std::stoi(value);
    else if (ValueOf(line, "Channels", value))
      media.Streams.back().Channels = std::stoi(value);
  }
  // A file counts as read only when at least one stream was listed, whatever the duration line
  // said.
  media.Read = !media.Streams.empty();
  return media;
}

} // namespace testsupport
