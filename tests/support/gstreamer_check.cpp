#include "tests/support/gstreamer_check.h"

#include "tests/support/gst_discoverer.h"
#include "tests/support/test_support.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

namespace testsupport {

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

TGstPlayback PlayWithGStreamer(const std::string& path, int streamCount) {
  // Each decoded stream goes into a file of its own: a stream that came out
  // leaves bytes in it. (The caps "gst-launch-1.0 -v" prints arrive late
  // and can be lost when the pipeline ends.) The time limit only ends a
  // pipeline that hangs: decodebin now and then stalls after PLAYING when one
  // of the streams has no decoder (seen on busy machines with the same file
  // that plays through on the next try), so a run that timed out is tried
  // once more.
  constexpr int kTimedOut = 124; // timeout(1)'s exit status
  std::vector<std::string> sinks;
  std::string command = IndependentGStreamer("timeout 30 gst-launch-1.0") +
                        " filesrc location=" + ShellQuoted(path) + " ! decodebin name=d";
  for (int i = 0; i < streamCount; ++i) {
    sinks.push_back(path + ".decoded" + std::to_string(i));
    command += " d. ! queue ! filesink location=" + ShellQuoted(sinks.back());
  }
  TCommandResult run = RunCommand(command);
  if (run.ExitCode == kTimedOut)
    run = RunCommand(command);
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

TGstPicture FirstPictureWithGStreamer(const std::string& path, int width, int height) {
  TGstPicture picture;
  picture.Width = width;
  picture.Height = height;
  picture.Stride = (width + 3) / 4 * 4; // GStreamer's rows of 8-bit samples
  // identity ends the stream at its second picture, so one is written.
  const std::string raw = path + ".y444";
  picture.Output =
      RunCommand(IndependentGStreamer("timeout 30 gst-launch-1.0") +
                 " filesrc location=" + ShellQuoted(path) +
                 " ! decodebin ! videoconvert ! video/x-raw,format=Y444 ! identity eos-after=2 ! "
                 "filesink location=" +
                 ShellQuoted(raw))
          .Output;
  const std::string bytes = ReadWholeFile(raw);
  std::error_code error;
  std::filesystem::remove(raw, error);
  const size_t plane = static_cast<size_t>(picture.Stride) * height;
  if (width <= 0 || height <= 0 || bytes.size() < 3 * plane)
    return picture;
  const auto planeAt = [&](size_t index) {
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(index * plane),
                                bytes.begin() + static_cast<std::ptrdiff_t>((index + 1) * plane));
  };
  picture.Y = planeAt(0);
  picture.U = planeAt(1);
  picture.V = planeAt(2);
  return picture;
}

std::string GStreamerVerdict(const std::string& path, int streamCount, double seconds,
                             double tolerance) {
  const TDiscoveredMedia discovery = DiscoverWithGStreamer(path);
  std::ostringstream fault;
  // A file none of whose streams GStreamer can decode (MPEG-4 Part 2 video
  // alone) is reported with no streams: only that it was demuxed is known.
  if (!discovery.Read && discovery.MissingDecoders > 0)
    return "";
  if (!discovery.Read)
    fault << "gst-discoverer-1.0 does not read the file";
  else if (static_cast<int>(discovery.Streams.size()) != streamCount)
    fault << "gst-discoverer-1.0 finds " << discovery.Streams.size() << " streams, not "
          << streamCount;
  else if (seconds >= 0 && std::fabs(discovery.DurationSeconds - seconds) > tolerance)
    fault << "gst-discoverer-1.0 gives a duration of " << discovery.DurationSeconds << " s, not "
          << seconds << " s";
  if (!fault.str().empty())
    return fault.str() + "\n" + discovery.Report;
  const int decodable = streamCount - discovery.MissingDecoders;
  if (decodable <= 0)
    return "";
  const TGstPlayback playback = PlayWithGStreamer(path, decodable);
  if (!playback.Ok)
    fault << "GStreamer does not decode the file to its end";
  else if (playback.DecodedStreams != decodable)
    fault << "GStreamer decodes " << playback.DecodedStreams << " of " << decodable << " streams";
  return fault.str().empty() ? "" : fault.str() + "\n" + playback.Output;
}

} // namespace testsupport
