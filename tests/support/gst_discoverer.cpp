#include "tests/support/gst_discoverer.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace testsupport {
namespace {

// "0:00:01.044000000" as seconds.
double ClockSeconds(const std::string& text) {
  int hours = 0, minutes = 0;
  double seconds = 0;
  return std::sscanf(text.c_str(), "%d:%d:%lf", &hours, &minutes, &seconds) == 3
             ? hours * 3600.0 + minutes * 60.0 + seconds
             : 0;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The value after "Name: " on a line of the report, if the line is that.
bool ValueOf(const std::string& line, const std::string& name, std::string& value) {
  const std::string key = name + ": ";
  const auto at = line.find_first_not_of(' ');
  if (at == std::string::npos || line.compare(at, key.size(), key) != 0)
    return false;
  value = line.substr(at + key.size());
  return true;
}

} // namespace

int TDiscoveredMedia::CountOf(bool video) const {
  return static_cast<int>(std::ranges::count(Streams, video, &TDiscoveredStream::Video));
}

TDiscoveredMedia DiscoverWithGStreamer(const std::string& path) {
  const std::string command = "gst-discoverer-1.0 " + Quoted(path) + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe)
    throw std::runtime_error("Could not run " + command);
  TDiscoveredMedia media;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe.get()))
    media.Report += buffer;

  // A parser in front of a decoder shows as a stream with the parsed stream
  // indented under it: the innermost one describes what is decoded.
  size_t lastIndent = 0;
  std::istringstream lines(media.Report);
  for (std::string line, value; std::getline(lines, line);) {
    const size_t indent = std::min(line.find_first_not_of(' '), line.size());
    const std::string_view text = std::string_view(line).substr(indent);
    if (text.starts_with("video #") || text.starts_with("audio #")) {
      const bool video = text.starts_with("video #");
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
    else if (ValueOf(line, "Sample rate", value))
      media.Streams.back().SampleRate = std::stoi(value);
    else if (ValueOf(line, "Channels", value))
      media.Streams.back().Channels = std::stoi(value);
  }
  media.Read = !media.Streams.empty() && media.Report.find("Missing plugins") == std::string::npos;
  return media;
}

} // namespace testsupport
