// The figures of a progress report: computed from a table of the run's
// state by one pure function, so that the status line, the session's
// OnProgress and the converter's event all show the same numbers. Units are
// in the field names.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace engine {

// One output stream as the report sees it.
struct TStreamProgress {
  bool IsVideo = false;
  int FrameNumber = 0;   // pictures written
  float Quality = -1.0f; // quantiser of its last coded picture; -1 for a copied stream
  double EndSeconds = 0; // the end of the last packet written
};

// The run's state at the moment of a report.
struct TRunProgressState {
  std::vector<TStreamProgress> Streams; // in output order
  int64_t ElapsedUs = 0;                // since the packet loop began
  int64_t WrittenBytes = 0;             // the first output file's size so far
  int TotalOutputMs = -1;               // the length the output is expected to reach
};

// The figures of one report.
struct TProgressRecord {
  int FrameNumber = -1; // pictures of the first video stream; -1 without video
  int FramesPerSecond =
      -1;                // the same per second of the run (0 in its first second); -1 without video
  float Quality = -1.0f; // quantiser of the first video stream's last picture; -1 without one
  // The output's position: the earliest end among the streams that have
  // written something (at least 0.01 s once one has); 0 before any.
  double ConvertedSeconds = 0;
  int ConvertedMs = 0;      // the same in whole milliseconds
  double BitRateKbps = 0;   // of the bytes written over the position; 0 before any position
  int64_t WrittenBytes = 0; // the first output file's size so far
  int TotalOutputMs = -1;   // as in the state

  bool operator==(const TProgressRecord&) const = default;
};

// Nothing while the first video stream has no picture yet: the run says
// nothing before its first picture is out.
std::optional<TProgressRecord> ComputeProgress(const TRunProgressState& state);

} // namespace engine
