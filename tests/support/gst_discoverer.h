// A second opinion on a written file: what GStreamer's own demuxers and
// parsers make of it, through its discoverer program (gst-discoverer-1.0).
// GStreamer's plugin that wraps the media libraries we use is kept out, so
// the opinion is independent of them (and the same on every machine).
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct TDiscoveredStream {
  bool Video = false; // else audio
  int Width = 0, Height = 0;
  double PixelAspect = 1; // the width of a pixel as shown, its height 1
  int SampleRate = 0, Channels = 0;
};

struct TDiscoveredMedia {
  // GStreamer found the file's streams. It reports nothing for a file none
  // of whose streams it has a decoder for (WMV, WMA) or no reader (SWF).
  bool Read = false;
  double DurationSeconds = 0;
  std::vector<TDiscoveredStream> Streams; // audio and video, in file order
  int MissingDecoders = 0;                // streams it found but has no decoder for
  std::string Report;                     // the program's whole output, for failure messages
  int CountOf(bool video) const;
};

// A GStreamer program ("gst-launch-1.0") as a shell command that runs it
// with the same independent set of plugins.
std::string IndependentGStreamer(const std::string& program);

// Runs the discoverer on the file; throws std::runtime_error when the
// program cannot be run.
TDiscoveredMedia DiscoverWithGStreamer(const std::string& path);

} // namespace testsupport
