#include "tests/support/gstreamer_check.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

namespace testsupport {

namespace {

// Upper bound for one tool run: a clip of a second or two takes well under
// one; only a hung pipeline reaches it.
constexpr const char kTimeLimit[] = "timeout 60 ";

int IntAfter(const std::string& line, const std::string& label) {
  const std::size_t at = line.find(label);
  return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + label.size());
}

// "0:00:02.000000000" to seconds.
double ParseClock(const std::string& text) {
  int hours = 0, minutes = 0;
  double seconds = 0;
  if (std::sscanf(text.c_str(), "%d:%d:%lf", &hours, &minutes, &seconds) != 3)
    return 0;
  return hours * 3600.0 + minutes * 60.0 + seconds;
}

// "    audio #2: Vorbis": the stream's kind and GStreamer's name of its codec.
bool ParseStreamLine(const std::string& line, std::string& kind, std::string& codec) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos || start == 0)
    return false;
  const std::size_t hash = line.find(" #", start);
  const std::size_t colon = line.find(": ", start);
  if (hash == std::string::npos || colon == std::string::npos || hash > colon)
    return false;
  kind = line.substr(start, hash - start);
  for (const char* known : {"video", "audio", "subtitles", "unknown"})
    if (kind == known) {
      codec = line.substr(colon + 2);
      return true;
    }
  return false;
}

} // namespace

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TCommandResult RunCommand(const std::string& command) {
  TCommandResult result;
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    result.Output = "could not start: " + command;
    return result;
  }
  char buffer[4096];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.Output.append(buffer, read);
  const int status = pclose(pipe);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

int TGstDiscovery::CountOf(const std::string& kind) const {
  return static_cast<int>(std::count_if(Streams.begin(), Streams.end(),
                                        [&](const TGstStream& s) { return s.Kind == kind; }));
}

const TGstStream* TGstDiscovery::First(const std::string& kind) const {
  for (const TGstStream& s : Streams)
    if (s.Kind == kind)
      return &s;
  return nullptr;
}

TGstDiscovery DiscoverWithGStreamer(const std::string& path) {
  TGstDiscovery discovery;
  const TCommandResult run =
      RunCommand(kTimeLimit + std::string("gst-discoverer-1.0 ") + ShellQuoted(path));
  discovery.Output = run.Output;
  // "    video #1: H.264 (High Profile)" opens a stream; its facts follow as
  // "      Width: 176" lines.
  std::istringstream lines(run.Output);
  std::string line;
  TGstStream* current = nullptr;
  while (std::getline(lines, line)) {
    std::string kind;
    std::string codec;
    if (ParseStreamLine(line, kind, codec)) {
      discovery.Streams.push_back({kind, codec});
      current = &discovery.Streams.back();
    } else if (line.find("Duration: ") != std::string::npos && !current) {
      discovery.DurationSeconds = ParseClock(line.substr(line.find("Duration: ") + 10));
    } else if (current) {
      if (line.find(" Width: ") != std::string::npos)
        current->Width = IntAfter(line, "Width: ");
      else if (line.find(" Height: ") != std::string::npos)
        current->Height = IntAfter(line, "Height: ");
      else if (line.find(" Sample rate: ") != std::string::npos)
        current->SampleRate = IntAfter(line, "Sample rate: ");
      else if (line.find(" Channels: ") != std::string::npos)
        current->Channels = IntAfter(line, "Channels: ");
    }
  }
  discovery.Ok = run.ExitCode == 0 && !discovery.Streams.empty() &&
                 run.Output.find("Done discovering") != std::string::npos;
  return discovery;
}

TGstPlayback PlayWithGStreamer(const std::string& path, int streamCount) {
  // Each decoded stream goes into a file of its own: a stream that no
  // decoder took leaves its file empty. (The caps that "gst-launch-1.0 -v"
  // prints arrive late and may be lost when the pipeline ends.)
  std::vector<std::string> sinks;
  std::string command = kTimeLimit + std::string("gst-launch-1.0 filesrc location=") +
                        ShellQuoted(path) + " ! decodebin name=d";
  for (int i = 0; i < streamCount; ++i) {
    sinks.push_back(path + ".decoded" + std::to_string(i));
    command += " d. ! queue ! filesink location=" + ShellQuoted(sinks.back());
  }
  const TCommandResult run = RunCommand(command);
  TGstPlayback playback;
  playback.Output = run.Output;
  for (const std::string& sink : sinks) {
    std::error_code error;
    if (std::filesystem::file_size(sink, error) > 0 && !error)
      ++playback.DecodedStreams;
    std::filesystem::remove(sink, error);
  }
  playback.Ok = run.ExitCode == 0 && run.Output.find("ERROR") == std::string::npos &&
                run.Output.find("Got EOS") != std::string::npos;
  return playback;
}

std::string GStreamerVerdict(const std::string& path, int streamCount, double seconds,
                             double tolerance) {
  const TGstDiscovery discovery = DiscoverWithGStreamer(path);
  std::ostringstream fault;
  if (!discovery.Ok)
    fault << "gst-discoverer-1.0 does not recognise the file";
  else if (discovery.Output.find("Missing plugins") != std::string::npos)
    fault << "GStreamer has no decoder for a stream of the file";
  else if (static_cast<int>(discovery.Streams.size()) != streamCount)
    fault << "gst-discoverer-1.0 finds " << discovery.Streams.size() << " streams, not "
          << streamCount;
  else if (std::fabs(discovery.DurationSeconds - seconds) > tolerance)
    fault << "gst-discoverer-1.0 gives a duration of " << discovery.DurationSeconds << " s, not "
          << seconds << " s";
  if (!fault.str().empty())
    return fault.str() + "\n" + discovery.Output;
  const TGstPlayback playback = PlayWithGStreamer(path, streamCount);
  if (!playback.Ok)
    fault << "GStreamer does not decode the file to its end";
  else if (playback.DecodedStreams != streamCount)
    fault << "GStreamer decodes " << playback.DecodedStreams << " of " << streamCount << " streams";
  return fault.str().empty() ? "" : fault.str() + "\n" + playback.Output;
}

} // namespace testsupport
