// A second opinion on media files from an independent implementation:
// GStreamer's own demuxers and decoders, run as its command-line tools.
// gst-discoverer-1.0 tells the streams and the duration; gst-launch-1.0
// decodes every stream to the end with decodebin. The demuxers are always
// GStreamer's own (its wrapper of our libraries registers decoders only);
// the decoders are its own where it has one (MPEG-1/2, H.264, Theora, VP8,
// Vorbis, MP2/MP3, AAC, AC-3), its wrapper's for the rest.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Runs a shell command; gives its exit status and what it printed on
// standard output and standard error together.
struct TCommandResult {
  int ExitCode = -1;
  std::string Output;
};
TCommandResult RunCommand(const std::string& command);

// A path quoted for the shell.
std::string ShellQuoted(const std::string& text);

struct TGstStream {
  std::string Kind;  // "video", "audio", "subtitles", ...
  std::string Codec; // GStreamer's description ("H.264 (High Profile)", "Vorbis")
  int Width = 0, Height = 0;
  int SampleRate = 0, Channels = 0;
};

struct TGstDiscovery {
  bool Ok = false; // the file was recognised
  double DurationSeconds = 0;
  std::vector<TGstStream> Streams;
  std::string Output; // what the tool printed, for failure messages
  int CountOf(const std::string& kind) const;
  const TGstStream* First(const std::string& kind) const;
};

// Streams and duration as gst-discoverer-1.0 sees them.
TGstDiscovery DiscoverWithGStreamer(const std::string& path);

struct TGstPlayback {
  bool Ok = false;        // played to the end without an error
  int DecodedStreams = 0; // streams that reached a sink as raw pictures or sound
  std::string Output;
};

// Decodes the file to the end with decodebin, `streamCount` branches (as
// fast as it goes, not at playing speed).
TGstPlayback PlayWithGStreamer(const std::string& path, int streamCount);

// Both checks in one: an empty text when GStreamer reads the file with
// `streamCount` streams, lasting `seconds` within `tolerance`, and decodes
// every stream to the end; otherwise what went wrong, with the tools' output.
std::string GStreamerVerdict(const std::string& path, int streamCount, double seconds,
                             double tolerance);

} // namespace testsupport
