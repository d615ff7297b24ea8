/*
 * Copies a task's output record onto an engine session and converts a record timestamp to Unix
 * seconds. Most fields count as unset when they are empty or not positive; the helpers below then
 * skip them and the session keeps its own value. ApplyTarget passes only the disc preset and its
 * two norm names, and does nothing when no target is chosen.
 */
#include "converter/task_options.h"

#include "platform/time_zone.h"

#include <cmath>

namespace converter {
namespace {

using engine::TCustomFFmpegHlpr;

constexpr TDaysSince1899 kUnixEpoch{25569.0}; // 1970-01-01 00:00

void SetText(TCustomFFmpegHlpr& session, void (TCustomFFmpegHlpr::*setter)(const std::string&),
             const std::string& text) {
  if (!text.empty())
    (session.*setter)(text);
}

void AssignText(std::string& field, const std::string& text) {
  if (!text.empty())
    field = text;
}

template <class T> void AssignPositive(T& field, T value) {
  if (value > 0)
    field = value;
}

void SetLibraryPositive(TCustomFFmpegHlpr& session, const char* name, int value) {
  if (value > 0)
    session.SetLibraryOptionInt(name, value);
}

void ApplyTimestamp(TCustomFFmpegHlpr& session, TDaysSince1899 local) {
  // Zero stands for now, cut to the whole second; a negative value leaves RecTimestamp as it was.
  if (local.count() == 0)
    session.RecTimestamp =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  else if (local.count() > 0)
    session.RecTimestamp = TimestampToUnixSeconds(local);
}

} // namespace

void InitOutputOptions(TOutputOptions& options) {
  options = TOutputOptions{};
}

void ApplyOutputOptions(TCustomFFmpegHlpr& session, const TOutputOptions& options) {
  // KeepExistingFile selects the next-free-name policy; otherwise the output replaces an existing
  // file of the same name.
  session.OutputNameTaken = options.KeepExistingFile
                                ? engine::TCreatedOutputFile::TNameTaken::ntNextFreeName
                                : engine::TCreatedOutputFile::TNameTaken::ntReplace;
  SetText(session, &TCustomFFmpegHlpr::SetOutputFormat, options.OutputFormat);
  SetLibraryPositive(session, "packetsize", options.PacketSize);
  SetLibraryPositive(session, "muxrate", options.MuxRate);
  AssignPositive(session.MuxMaxDelay, options.MuxDelay);
  AssignPositive(session.MuxPreload, options.MuxPreload);

  SetText(session, &TCustomFFmpegHlpr::SetAudioCodec, options.AudioCodec);
  // The disable flags only switch a stream off; a false value never turns one back on.
  if (options.DisableAudio)
    session.AudioDisable = true;
  // Zero is a real volume here, unlike the other numbers, so only a negative value keeps the
  // session's volume.
  if (options.AudioVolume >= 0)
    session.AudioVolume = options.AudioVolume;
  // Channels, sample rate, languages, crops, pads and the timestamp flag are passed whatever their
  // value, zero and empty included; the setters decide what those mean.
  session.SetChannels(options.AudioChannels);
  session.SetSampleRate(options.AudioSampleRate);
  SetLibraryPositive(session, "ab", options.AudioBitRate);
  SetLibraryPositive(session, "abt", options.AudioBitRateTolerance);
  session.AudioLanguage = options.AudioLanguage;

  SetText(session, &TCustomFFmpegHlpr::SetVideoCodec, options.VideoCodec);
  if (options.DisableVideo)
    session.VideoDisable = true;
  SetText(session, &TCustomFFmpegHlpr::SetFrameRate, options.FrameRate);
  SetText(session, &TCustomFFmpegHlpr::SetFrameSize, options.FrameSize);
  SetText(session, &TCustomFFmpegHlpr::SetAspect, options.AspectRatio);
  session.KeepPictureShape = options.KeepPictureShape;
  // Only a tag of exactly four characters is packed, with MKTAG putting the first one in the low
  // byte; any other length keeps the session's tag.
  if (options.VideoCodecTag.size() == 4) {
    const std::string& tag = options.VideoCodecTag;
    session.VideoCodecTag = MKTAG(tag[0], tag[1], tag[2], tag[3]);
  }
  session.SetCropTop(options.CropTop);
  session.SetCropBottom(options.CropBottom);
  session.SetCropLeft(options.CropLeft);
  session.SetCropRight(options.CropRight);
  session.SetPadTop(options.PadTop);
  session.SetPadBottom(options.PadBottom);
  session.SetPadLeft(options.PadLeft);
  session.SetPadRight(options.PadRight);
  // Linux colour values are RGB with red in the low byte already.
  session.SetPadColor(options.PadColor);
  SetLibraryPositive(session, "gop", options.GopSize);
  SetLibraryPositive(session, "vb", options.VideoBitRate);
  SetLibraryPositive(session, "maxrate", options.MaxRate);
  SetLibraryPositive(session, "minrate", options.MinRate);
  SetLibraryPositive(session, "bt", options.VideoBitRateTolerance);
  SetLibraryPositive(session, "bufsize", options.BufSize);

  if (options.DisableSubtitle)
    session.SubtitleDisable = true;
  session.SubtitleLanguage = options.SubtitleLanguage;

  session.CopyTs = options.CopyTimestamps;
  session.SetStartPosition(options.StartOffset);
  session.SetRecordingTime(options.Duration);
  ApplyTimestamp(session, options.Timestamp);
  AssignPositive(session.Year, options.Year);
  AssignPositive(session.Track, options.Track);
  AssignText(session.Title, options.Title);
  AssignText(session.Author, options.Author);
  AssignText(session.Copyright, options.Copyright);
  AssignText(session.Comment, options.Comment);
  AssignText(session.Album, options.Album);
  AssignText(session.Genre, options.Genre);
}

void ApplyTarget(TCustomFFmpegHlpr& session, const TOutputOptions& options) {
  const std::string_view target = TargetName(options.Target);
  // tgNone gives an empty name, so no preset is applied.
  if (target.empty())
    return;
  // Any fallback but PAL becomes NTSC, so tnAuto as a fallback yields "ntsc"; the main norm passes
  // as it is, "auto" included.
  const TTargetNorm fallbackNorm =
      options.TargetFallbackNorm == TTargetNorm::tnPal ? TTargetNorm::tnPal : TTargetNorm::tnNtsc;
  session.ApplyTargetPreset(std::string(target), std::string(TargetNormName(options.TargetNorm)),
                            std::string(TargetNormName(fallbackNorm)));
}

std::chrono::sys_seconds TimestampToUnixSeconds(TDaysSince1899 local) {
  // Subtracting the epoch and the standard-time offset turns local days into UTC seconds. For
  // example, 25570.5 minus 25569 is 1.5 days, or 129600 s; with a one-hour offset, 126000 s.
  const std::chrono::duration<double> utc = local - kUnixEpoch - platform::StandardTimeZoneOffset();
  // llround takes the nearest whole second, with halves going away from zero.
  return std::chrono::sys_seconds(std::chrono::seconds(std::llround(utc.count())));
}

} // namespace converter
