// From the model's choices to one job: the duration window, the page
// reader of the format's page, the settings the format fixes by itself, the
// target presets of VCD, SVCD, DVD (and OTHEN) and the output suffix; the
// name is chosen in output_file_name.cpp.
#include "profiles/option_model.h"

#include "profiles/text_rules.h"

#include <algorithm>
#include <climits>

namespace profiles {
namespace {

using converter::TOutputOptions;
using enum TBoxKind;

int ClampedToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

int KiloToUnits(int kilo) {
  return ClampedToInt(int64_t{kilo} * 1000);
}

converter::TTargetNorm TargetNormOf(std::string_view normText) {
  if (normText == "PAL")
    return converter::TTargetNorm::tnPal;
  if (normText == "NTSC")
    return converter::TTargetNorm::tnNtsc;
  return converter::TTargetNorm::tnAuto;
}

void ApplyFormatSettings(const TFormatSettings& row, TOutputOptions& options) {
  auto setText = [](std::string& field, std::string_view value) {
    if (!value.empty())
      field = value;
  };
  auto setNumber = [](int& field, int value) {
    if (value != -1)
      field = value;
  };
  setText(options.OutputFormat, row.OutputFormat);
  setText(options.VideoCodec, row.VideoCodec);
  setText(options.AudioCodec, row.AudioCodec);
  setNumber(options.AudioChannels, row.AudioChannels);
  if (std::ranges::find(row.KeptSampleRates, options.AudioSampleRate) == row.KeptSampleRates.end())
    setNumber(options.AudioSampleRate, row.AudioSampleRate);
  setNumber(options.AudioBitRate, row.AudioBitRate);
  setText(options.FrameRate, row.FrameRate);
  setText(options.FrameSize, row.FrameSize);
  if (row.DisableVideo)
    options.DisableVideo = true;
}

} // namespace

std::optional<std::string_view> TOptionModel::ReadText(const TPage& page, TBoxKind kind) const {
  const TBox* box = page.FindBox(kind);
  if (!box || !box->Read)
    return std::nullopt;
  return BoxText(box->Name);
}

converter::TOutputOptions TOptionModel::BuildOutputOptions(std::string_view formatName) {
  TOutputOptions options;
  converter::InitOutputOptions(options);
  ApplyDurationWindow(options);
  const TOutputFormat* format = FindFormat(formatName);
  // A name the catalogue does not hold still makes a job, named after it;
  // whether the engine knows such a container decides when it is set up.
  std::string suffix = format ? std::string(format->Suffix) : "." + LowerCase(Trimmed(formatName));
  if (format && format->Page)
    ApplyPageReader(*format->Page, options, suffix);
  if (format)
    ApplyFormatSettings(format->Settings, options);
  if (format && format->Target != TTarget::tgNone) {
    options.Target = format->Target;
    options.TargetNorm = TargetNormOf(BoxText(format->NormBox));
    options.TargetFallbackNorm = converter::TTargetNorm::tnPal;
    suffix += TargetSuffixEnd(options.TargetNorm);
  }
  // Stamped with the time of the conversion.
  options.Timestamp = converter::TDaysSince1899::zero();
  // A viewer sees the picture with the shape it had (or the one chosen),
  // whatever frame the format has.
  options.KeepPictureShape = true;
  // The formats are made to be played: their pictures are 8-bit 4:2:0
  // whatever the source's sampling. H.264, MPEG-2 and Theora would keep a
  // 4:2:2, 4:4:4 or deeper source's, in profiles few players decode and no
  // disc allows; an encoder without 4:2:0 still takes its own first format.
  options.ExtraOptions += "pix_fmt=yuv420p\n";
  options.FileSuffix = suffix;
  options.FileName = OutputFileName(suffix);
  options.KeepExistingFile = !FCommon.Overwrite;
  return options;
}

void TOptionModel::ApplyDurationWindow(TOutputOptions& options) const {
  if (!FCommon.DurationChecked)
    return;
  const int64_t startMs = int64_t{IntegerOr(FCommon.StartTimeText, 0)} * 1000;
  const int64_t endMs = int64_t{IntegerOr(FCommon.EndTimeText, 0)} * 1000;
  options.StartOffset = std::chrono::milliseconds(ClampedToInt(startMs));
  // An end of 0 (or an end before the start) leaves the length unset, so
  // the job runs to the end of the input.
  options.Duration =
      std::chrono::milliseconds(ClampedToInt(startMs > 0 && endMs > 0 ? endMs - startMs : endMs));
}

void TOptionModel::ApplyPageReader(const TPage& page, TOutputOptions& options,
                                   std::string& suffix) const {
  switch (page.Reader) {
  case TPageReader::prCommon:
    ApplyCommonReader(page, options);
    break;
  case TPageReader::prMp3:
    ApplyCommonReader(page, options);
    options.CopyTimestamps = FCommon.CopyTimestamp;
    break;
  case TPageReader::prIpod:
    ApplyIpodReader(page, options, suffix);
    break;
  case TPageReader::pr3gp:
  case TPageReader::prNone:
    break;
  }
}

// Each step reads its box only where the page has one that is read: the MP3
// page has no video, and only the VCD page's frame size is read.
void TOptionModel::ApplyCommonReader(const TPage& page, TOutputOptions& options) const {
  if (const auto channels = ReadText(page, bkAudioChannel)) {
    if (*channels == "Mono")
      options.AudioChannels = 1;
    else if (*channels == "Stereo")
      options.AudioChannels = 2;
  }
  if (const auto rate = ReadText(page, bkAudioSampleRate))
    options.AudioSampleRate = IntegerOr(*rate, 22050);
  if (const auto size = ReadText(page, bkFrameSize);
      size && SelectedIndex(page.FindBox(bkFrameSize)->Name) != 0)
    options.FrameSize = size->substr(0, size->find(' '));
  if (FCommon.AudioVolumeChecked)
    options.AudioVolume = IntegerOr(FCommon.AudioVolumeText, -1);
  if (const auto aspect = ReadText(page, bkAspectRatio); aspect && Trimmed(*aspect) != "Auto")
    options.AspectRatio = *aspect;
  if (const auto rate = ReadText(page, bkVideoBitRate))
    options.VideoBitRate = KiloToUnits(IntegerOr(*rate, 200));
  if (const auto rate = ReadText(page, bkAudioBitRate))
    options.AudioBitRate = KiloToUnits(IntegerOr(*rate, 64));
  if (const auto encoder = ReadText(page, bkVideoEncoder)) {
    if (const TEncoderName* row = FindEncoderName(TEncoderKind::ekVideo, Trimmed(*encoder))) {
      options.VideoCodec = row->EngineName;
      options.VideoCodecTag = row->Tag;
    }
  }
  if (const auto encoder = ReadText(page, bkAudioEncoder)) {
    if (const auto name = EngineEncoderName(TEncoderKind::ekAudio, Trimmed(*encoder));
        !name.empty())
      options.AudioCodec = name;
  }
}

void TOptionModel::ApplyIpodReader(const TPage& page, TOutputOptions& options,
                                   std::string& suffix) const {
  const int item = SelectedIndex(page.FindBox(bkOptionItem)->Name);
  if (item < 0)
    return;
  const TIpodOption& option = IpodOptions()[item];
  options.VideoCodec = option.VideoCodec;
  options.AudioCodec = option.AudioCodec;
  options.FrameSize = option.FrameSize;
  options.VideoBitRate = KiloToUnits(option.VideoBitRateKbps);
  suffix = kIpodSuffix;
}

} // namespace profiles
