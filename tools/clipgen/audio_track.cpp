/*
 * Produces the audio stream of a synthetic clip: a sine tone per channel, encoded frame by frame
 * through TEncoderTrack. The constructor checks the spec, picks a sample format the tone writer
 * can store and fixes the frame size before opening the encoder. WriteClip then calls WriteNext
 * while Done is false, and each call fills one frame from sample Next and advances it. Samples
 * count from the clip's start, so pts, tone phase and NextSeconds all derive from the one counter.
 */
#include "tools/clipgen/clip_tracks.h"

#include <cmath>
#include <numbers>

namespace clipgen {

namespace {

// Each channel gets its own pitch (440 Hz, 550 Hz, 660 Hz, ...) at half scale,
// so a swapped or dropped channel shows.
double ToneSample(int64_t sample, int channel, int sampleRate) {
  // At 44100 Hz, sample 100 of channel 0 has phase 2π·440·100/44100 ≈ 6.27 rad; channel 2 plays at
  // 660 Hz.
  const double frequency = 440.0 + 110.0 * channel;
  return 0.5 *
         std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(sample) / sampleRate);
}

template <class T> void Store(uint8_t* at, T value) {
  *reinterpret_cast<T*>(at) = value;
}

// Packed and planar variants store a sample the same way, so only the packed form is switched on.
// U8 is offset so 128 is silence: 0.5 gives lround(191.5) = 192.
void StoreSample(AVSampleFormat format, uint8_t* at, double value) {
  switch (ff::av_get_packed_sample_fmt(format)) {
  case AV_SAMPLE_FMT_U8:
    Store<uint8_t>(at, static_cast<uint8_t>(std::lround(128 + value * 127)));
    break;
  case AV_SAMPLE_FMT_S16:
    Store<int16_t>(at, static_cast<int16_t>(std::lround(value * 32767)));
    break;
  case AV_SAMPLE_FMT_S32:
    Store<int32_t>(at, static_cast<int32_t>(std::lround(value * 2147483647.0)));
    break;
  case AV_SAMPLE_FMT_FLT:
    Store<float>(at, static_cast<float>(value));
    break;
  case AV_SAMPLE_FMT_DBL:
    Store<double>(at, value);
    break;
  default:
    break; // excluded by PickSampleFormat
  }
}

// Must name exactly the formats StoreSample handles, since PickSampleFormat relies on it to keep
// StoreSample's default branch unreached.
bool CanStore(AVSampleFormat format) {
  switch (ff::av_get_packed_sample_fmt(format)) {
  case AV_SAMPLE_FMT_U8:
  case AV_SAMPLE_FMT_S16:
  case AV_SAMPLE_FMT_S32:
  case AV_SAMPLE_FMT_FLT:
  case AV_SAMPLE_FMT_DBL:
    return true;
  default:
    return false;
  }
}

// Takes the first storable format in the encoder's own order of preference; an encoder that lists
// none gets S16.
AVSampleFormat PickSampleFormat(const TTrackTarget& target, const AVCodec& codec) {
  if (!codec.sample_fmts)
    return AV_SAMPLE_FMT_S16;
  for (const AVSampleFormat* format = codec.sample_fmts; *format != AV_SAMPLE_FMT_NONE; ++format)
    if (CanStore(*format))
      return *format;
  FailWriting(target.FileName,
              "encoder " + std::string(codec.name) + " takes no sample format the tone can use");
}

// The encoder's rate list ends at 0; an encoder without a list takes any positive rate.
void CheckSampleRate(const TTrackTarget& target, const AVCodec& codec, int sampleRate) {
  if (sampleRate <= 0)
    FailWriting(target.FileName, "the sample rate must be positive");
  if (!codec.supported_samplerates)
    return;
  for (const int* rate = codec.supported_samplerates; *rate; ++rate)
    if (*rate == sampleRate)
      return;
  FailWriting(target.FileName, "encoder " + std::string(codec.name) + " does not take " +
                                   std::to_string(sampleRate) + " Hz");
}

class TAudioTrack : public TEncoderTrack {
public:
  TAudioTrack(const TTrackTarget& target, const AVCodec& codec, const TClipSpec& spec)
      : TEncoderTrack(target, codec), Samples(ff::av_frame_alloc()) {
    CheckSampleRate(target, codec, spec.SampleRate);
    if (spec.Channels <= 0)
      FailWriting(target.FileName, "the channel count must be positive");
    if (spec.AudioStartSeconds < 0 || spec.AudioStartSeconds >= spec.DurationSeconds)
      FailWriting(target.FileName, "the audio must start within the clip");
    Codec->sample_fmt = PickSampleFormat(target, codec);
    Codec->sample_rate = spec.SampleRate;
    ff::av_channel_layout_default(&Codec->ch_layout, spec.Channels);
    // One tick per sample, so pts values are sample indices.
    Codec->time_base = {1, spec.SampleRate};
    Codec->bit_rate = 64000LL * spec.Channels;
    Open();
    // The encoder's priming samples come out before the first sample's time.
    // A container without negative timestamps would push every other stream
    // later to make room; the audio starts on time instead, its tone delayed
    // by the priming.
    if (!(target.Output.oformat->flags & AVFMT_TS_NEGATIVE))
      TimestampOffset = Codec->initial_padding;
    // A start of 0.5 s at 44100 Hz makes Next 22050; a 2 s clip makes EndSample 88200, one past
    // the last sample.
    Next = std::llround(spec.AudioStartSeconds * spec.SampleRate);
    EndSample = std::llround(spec.DurationSeconds * spec.SampleRate);
    // Encoders without a fixed frame size take any; others need full frames
    // except, where they allow it, the last one.
    const bool anySize = Encoder.capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    // A fixed frame_size such as 1152 is kept; a variable-size encoder or one reporting 0 gets
    // 1024.
    FrameSize = Codec->frame_size > 0 && !anySize ? Codec->frame_size : 1024;
    ShortLastFrame = anySize || (Encoder.capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    if (!Samples)
      FailWriting(target.FileName, "out of memory for audio samples");
  }

  bool Done() const override { return Next >= EndSample; }
  double NextSeconds() const override { return static_cast<double>(Next) / Codec->sample_rate; }

  void WriteNext() override {
    // With EndSample 88200 and Next 88064, 136 samples remain: a short last frame takes 136;
    // otherwise a full 1024 is written, running past EndSample, and Done becomes true.
    const int count = ShortLastFrame && EndSample - Next < FrameSize
                          ? static_cast<int>(EndSample - Next)
                          : FrameSize;
    // Unreferencing first means av_frame_get_buffer allocates a new buffer each time instead of
    // reusing one already sent, and the layout copy below is needed because unref cleared it.
    ff::av_frame_unref(Samples.get());
    Samples->format = Codec->sample_fmt;
    Samples->sample_rate = Codec->sample_rate;
    Samples->nb_samples = count;
    if (int code = ff::av_channel_layout_copy(&Samples->ch_layout, &Codec->ch_layout); code < 0)
      FailWriting(Target.FileName, "could not set up audio samples", code);
    if (int code = ff::av_frame_get_buffer(Samples.get(), 0); code < 0)
      FailWriting(Target.FileName, "could not allocate audio samples", code);
    FillTone(count);
    // The tone's phase counts from the clip's start, the time stamps too.
    Samples->pts = Next;
    Send(Samples.get());
    Next += count;
  }

private:
  // Planar formats give each channel its own plane; packed ones interleave, so in stereo sample i
  // of channel 1 lies at byte (2i+1)·bytes of plane 0.
  void FillTone(int count) {
    const AVSampleFormat format = Codec->sample_fmt;
    const int channels = Codec->ch_layout.nb_channels;
    const int bytes = ff::av_get_bytes_per_sample(format);
    const bool planar = ff::av_sample_fmt_is_planar(format);
    for (int channel = 0; channel < channels; ++channel) {
      for (int i = 0; i < count; ++i) {
        uint8_t* at = planar ? Samples->extended_data[channel] + i * bytes
                             : Samples->extended_data[0] + (i * channels + channel) * bytes;
        StoreSample(format, at, ToneSample(Next + i, channel, Codec->sample_rate));
      }
    }
  }

  // Frame reused by every WriteNext. Next and EndSample are sample indices from the clip's start,
  // EndSample exclusive.
  medialib::TFramePtr Samples;
  int64_t EndSample = 0, Next = 0;
  int FrameSize = 1024;
  bool ShortLastFrame = false;
};

} // namespace

std::unique_ptr<TClipTrack> MakeAudioTrack(const TTrackTarget& target, const AVCodec& codec,
                                           const TClipSpec& spec) {
  return std::make_unique<TAudioTrack>(target, codec, spec);
}

} // namespace clipgen
