// A second opinion that goes further than the discoverer (gst_discoverer.h):
// GStreamer decodes every stream of a file to its end, with the same
// independent set of its plugins (its own demuxers and decoders, not its
// wrapper of the media libraries we use).
#pragma once

#include <cstdint>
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

// A text quoted for the shell.
std::string ShellQuoted(const std::string& text);

struct TGstPlayback {
  bool Ok = false;        // played to the end without an error
  int DecodedStreams = 0; // streams that came out as raw pictures or sound
  std::string Output;
};

// Decodes the file to the end with decodebin into `streamCount` branches
// (as fast as it goes, not at playing speed).
TGstPlayback PlayWithGStreamer(const std::string& path, int streamCount);

// The first picture GStreamer decodes from a file whose pictures are
// width x height, as three full-size 8-bit planes (4:4:4), rows `Stride`
// apart; empty planes when it decodes none (Output says why).
struct TGstPicture {
  int Width = 0, Height = 0, Stride = 0;
  std::vector<uint8_t> Y, U, V;
  std::string Output;
};
TGstPicture FirstPictureWithGStreamer(const std::string& path, int width, int height);

// Both opinions in one: an empty text when GStreamer finds `streamCount`
// streams lasting `seconds` (within `tolerance`; a negative `seconds`: any) and decodes to the end
// each of them it has a decoder for (MPEG-4 Part 2, WMV, RealVideo and a few more it has none for:
// those are only demuxed); otherwise what went wrong, with the tools' output.
std::string GStreamerVerdict(const std::string& path, int streamCount, double seconds,
                             double tolerance);

} // namespace testsupport
