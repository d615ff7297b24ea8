// The two records that describe a converter task, and their translation into
// calls of an engine session's option layer. A number that is not set is -1
// (-1.0 for reals) and a text that is not set is empty; only set values reach
// the session.
#pragma once

#include "converter/disc_target.h"
#include "engine/session.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace converter {

// A date and time as the task records hold it: days since 1899-12-30 00:00
// local time, the fraction being the time of day.
using TDaysSince1899 = std::chrono::duration<double, std::chrono::days::period>;

// Handed over when a task is added.
struct TInputOptions {
  std::string FileName;     // kept with the task; the file opened is AddTask's argument
  std::string InputFormat;  // forced input format; empty = probe the file
  std::string ExtraOptions; // name=value lines
};

// Handed over when a task's output is set. Field order and defaults are those
// of the task records; `ApplyOutputOptions` applies them in this order.
struct TOutputOptions {
  std::string FileName;   // the output file name, passed on by the caller
  std::string FileSuffix; // the suffix that ends the output file name
  std::string OutputFormat;
  int PacketSize = -1;
  int MuxRate = -1;
  float MuxDelay = -1.0f;   // seconds
  float MuxPreload = -1.0f; // seconds
  std::string AudioCodec;   // "copy" = stream copy
  bool DisableAudio = false;
  int AudioVolume = -1; // 256 = unchanged
  int AudioChannels = -1;
  int AudioSampleRate = -1; // Hz
  int AudioBitRate = -1;    // bits/s
  int AudioBitRateTolerance = -1;
  std::string AudioLanguage;
  std::string VideoCodec; // "copy" = stream copy
  bool DisableVideo = false;
  std::string FrameRate;
  std::string FrameSize;
  std::string AspectRatio;
  // The picture keeps the shape it is shown with (the chosen aspect, else the
  // source's), fitted inside a frame of another shape with the rest padded;
  // otherwise it is stretched to the frame.
  bool KeepPictureShape = false;
  std::string VideoCodecTag; // the video stream's four-character code; empty: the container's
  int CropTop = -1, CropBottom = -1, CropLeft = -1, CropRight = -1;
  int PadTop = -1, PadBottom = -1, PadLeft = -1, PadRight = -1;
  uint32_t PadColor = 0; // RGB, red in the low byte
  int GopSize = -1;
  int VideoBitRate = -1; // bits/s
  int MaxRate = -1;
  int MinRate = -1;
  int VideoBitRateTolerance = -1;
  int BufSize = -1;
  bool DisableSubtitle = false;
  std::string SubtitleLanguage;
  bool CopyTimestamps = false;
  // Only lengths above 0 are applied.
  std::chrono::milliseconds StartOffset{-1};
  std::chrono::milliseconds Duration{-1};
  TDaysSince1899 Timestamp{-1.0}; // 0: the time of the conversion; negative: not set
  int Year = -1;
  int Track = -1;
  // Metadata texts; output creation cuts them to what the container holds.
  std::string Title, Author, Copyright, Comment, Album, Genre;
  TTarget Target = TTarget::tgNone;
  TTargetNorm TargetNorm = TTargetNorm::tnAuto;
  // The norm when TargetNorm is auto and neither the frame rate nor the
  // inputs decide it; auto here counts as NTSC, as any norm but PAL does.
  TTargetNorm TargetFallbackNorm = TTargetNorm::tnPal;
  std::string ExtraOptions; // name=value lines, applied before the fields
  // A file that takes FileName after it was chosen (another program's) is
  // kept, and the result gets the next free name; otherwise it is replaced.
  bool KeepExistingFile = false;
};

// Sets every field of the record to its default.
void InitOutputOptions(TOutputOptions& options);

// Applies the record's fields (OutputFormat to Genre, in field order) to the
// session. Raises the FFMpegException of the first setter that fails; later
// fields are not applied.
void ApplyOutputOptions(engine::TCustomFFmpegHlpr& session, const TOutputOptions& options);

// Applies the record's target preset (Target, TargetNorm, TargetFallbackNorm),
// if any. Raises the preset's FFMpegException.
void ApplyTarget(engine::TCustomFFmpegHlpr& session, const TOutputOptions& options);

// A record's local date and time in UTC, by the local zone's standard offset
// (daylight saving is not taken into account), rounded to the nearest second.
std::chrono::sys_seconds TimestampToUnixSeconds(TDaysSince1899 local);

} // namespace converter
