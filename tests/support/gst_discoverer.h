// A second opinion on a written file: what GStreamer's own demuxers make
// of it, through its discoverer program (gst-discoverer-1.0).
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct TDiscoveredStream {
  bool Video = false; // else audio
  int Width = 0, Height = 0;
  int SampleRate = 0, Channels = 0;
};

struct TDiscoveredMedia {
  bool Read = false; // GStreamer found the streams of the file
  double DurationSeconds = 0;
  std::vector<TDiscoveredStream> Streams; // audio and video, in file order
  std::string Report;                     // the program's whole output, for failure messages
  int CountOf(bool video) const;
};

// Runs the discoverer on the file; throws std::runtime_error when the
// program cannot be run.
TDiscoveredMedia DiscoverWithGStreamer(const std::string& path);

} // namespace testsupport
