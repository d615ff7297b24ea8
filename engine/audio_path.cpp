// The audio path: decoded audio becomes interleaved S16 at the decoder's rate
// and channel count; each output stream then synchronises it with its input
// clock, resamples it to the encoder's rate and channel count, cuts it into
// encoder frames through its byte FIFO and encodes them.
#include "engine/audio_sync.h"
#include "engine/encoder_output.h"
#include "medialib/ff.h"
#include "medialib/library_error_line.h"
#include "platform/text_format.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

constexpr int kMinSampleBufferBytes = 192000;

// The layout to use for `channels` channels: `preferred` when it describes
// that many channels in a known order, else the library's default layout.
AVChannelLayout LayoutFor(const AVChannelLayout* preferred, int channels) {
  AVChannelLayout layout{};
  if (preferred && preferred->nb_channels == channels &&
      preferred->order != AV_CHANNEL_ORDER_UNSPEC &&
      ff::av_channel_layout_copy(&layout, preferred) == 0)
    return layout;
  ff::av_channel_layout_default(&layout, channels);
  return layout;
}

struct TLayoutGuard {
  AVChannelLayout Layout;
  ~TLayoutGuard() { ff::av_channel_layout_uninit(&Layout); }
};

// A converter between two sample descriptions; nullptr when the library
// refuses them.
medialib::TResamplerPtr MakeResampler(const AVChannelLayout& outLayout, AVSampleFormat outFormat,
                                      int outRate, const AVChannelLayout& inLayout,
                                      AVSampleFormat inFormat, int inRate) {
  SwrContext* swr = nullptr;
  // The library does not change the layouts; its prototype just lacks const.
  if (ff::swr_alloc_set_opts2(&swr, const_cast<AVChannelLayout*>(&outLayout), outFormat, outRate,
                              const_cast<AVChannelLayout*>(&inLayout), inFormat, inRate, 0,
                              nullptr) < 0)
    return nullptr;
  medialib::TResamplerPtr owner(swr);
  if (ff::swr_init(swr) < 0)
    return nullptr;
  return owner;
}

std::string StreamName(const TOutputStreamState& ost) {
  return platform::FormatText("output stream #%d.%d", ost.FileIndex, ost.StreamIndex);
}

// `reason` watched the failing call: the library's line about it, when it
// logged one, says more than the error code.
[[noreturn]] void RaiseEncodingFailed(const TOutputStreamState& ost, int code,
                                      const medialib::TLibraryErrorWatch* reason = nullptr) {
  const std::string prefix = "Audio encoding failed for " + StreamName(ost);
  if (reason && !reason->LastLine().empty())
    throw FFMpegException(reason->Explain(prefix));
  throw FFMpegException(EncoderErrorText(prefix, code));
}

// The stream's frame for `sampleFrames` samples in the encoder's format,
// writable (the encoder may still hold the previous one).
AVFrame* PrepareEncodeFrame(TOutputStreamState& ost, int sampleFrames) {
  if (!ost.EncodeFrame)
    ost.EncodeFrame.reset(ff::av_frame_alloc());
  AVFrame* frame = ost.EncodeFrame.get();
  if (!frame)
    RaiseEncodingFailed(ost, AVERROR(ENOMEM));
  int result = 0;
  if (frame->buf[0] && frame->nb_samples == sampleFrames) {
    result = ff::av_frame_make_writable(frame);
  } else {
    const AVCodecContext* encoder = ost.Encoder;
    ff::av_frame_unref(frame);
    frame->format = encoder->sample_fmt;
    frame->sample_rate = encoder->sample_rate;
    frame->nb_samples = sampleFrames;
    result = ff::av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    if (result >= 0)
      result = ff::av_frame_get_buffer(frame, 0);
  }
  if (result < 0)
    RaiseEncodingFailed(ost, result);
  return frame;
}

// Encodes `sampleFrames` S16 sample frames (encoder rate and channels) as one
// frame stamped with SyncOpts, and advances SyncOpts.
void EncodeSamples(TTranscodeRun& run, TOutputStreamState& ost, const uint8_t* samples,
                   int sampleFrames) {
  AVCodecContext* encoder = ost.Encoder;
  AVFrame* frame = PrepareEncodeFrame(ost, sampleFrames);
  if (encoder->sample_fmt == AV_SAMPLE_FMT_S16) {
    std::memcpy(frame->data[0], samples,
                static_cast<size_t>(sampleFrames) * 2 * encoder->ch_layout.nb_channels);
  } else {
    if (!ost.ToEncoderFormat)
      ost.ToEncoderFormat =
          MakeResampler(encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                        encoder->ch_layout, AV_SAMPLE_FMT_S16, encoder->sample_rate);
    const int converted = ost.ToEncoderFormat
                              ? ff::swr_convert(ost.ToEncoderFormat.get(), frame->extended_data,
                                                sampleFrames, &samples, sampleFrames)
                              : AVERROR(EINVAL);
    if (converted < 0)
      RaiseEncodingFailed(ost, converted);
  }
  frame->pts =
      ff::av_rescale_q(ost.SyncOpts, AVRational{1, encoder->sample_rate}, encoder->time_base);
  const medialib::TLibraryErrorWatch reason;
  const int written = EncodeAndWrite(run, ost, frame);
  if (written < 0)
    RaiseEncodingFailed(ost, written, &reason);
  run.Session.AudioSize += written;
  ost.SyncOpts += sampleFrames;
}

int FrameBytes(const AVCodecContext* encoder) {
  return 2 * encoder->ch_layout.nb_channels;
}

// Raw sample formats and the like take frames of any length: they get the
// samples of each packet as one frame, without the FIFO.
bool TakesAnyFrameSize(const AVCodecContext* encoder) {
  return encoder->frame_size <= 1 ||
         (encoder->codec && (encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
}

// Encoders with a frame size take whole frames from the FIFO; raw sample
// formats take the bytes as they come.
void EncodeBytes(TTranscodeRun& run, TOutputStreamState& ost, const uint8_t* data, int size) {
  const AVCodecContext* encoder = ost.Encoder;
  const int frameBytes = FrameBytes(encoder);
  // The recording time: samples past it are not encoded (the last frame
  // may still be padded to the encoder's frame size).
  if (run.Session.RecordingTime > 0) {
    const int64_t framesLeft = RecordingTimeIn(run.Session, AVRational{1, encoder->sample_rate}) -
                               ost.SyncOpts - FifoSampleFrames(ost);
    if (framesLeft <= 0) {
      ost.Finished = true;
      return;
    }
    if (framesLeft < size / frameBytes)
      size = static_cast<int>(framesLeft) * frameBytes;
  }
  if (TakesAnyFrameSize(encoder)) {
    if (size >= frameBytes)
      EncodeSamples(run, ost, data, size / frameBytes);
    return;
  }
  AVFifo* fifo = ost.AudioFifo.get();
  const size_t room = ff::av_fifo_can_write(fifo);
  if (room < static_cast<size_t>(size) && ff::av_fifo_grow2(fifo, size - room) < 0)
    RaiseEncodingFailed(ost, AVERROR(ENOMEM));
  ff::av_fifo_write(fifo, data, size);
  const size_t chunk = static_cast<size_t>(encoder->frame_size) * frameBytes;
  std::vector<uint8_t>& buffer = run.ResampleBuffer;
  if (buffer.size() < chunk)
    buffer.resize(chunk);
  while (ff::av_fifo_can_read(fifo) >= chunk) {
    ff::av_fifo_read(fifo, buffer.data(), chunk);
    EncodeSamples(run, ost, buffer.data(), encoder->frame_size);
  }
}

// S16 at the decoder's rate and channels to S16 at the encoder's; `input`
// nullptr drains what the resampler still holds. The result is in
// run.ResampleBuffer; returns its size in bytes.
int Resample(TTranscodeRun& run, TOutputStreamState& ost, const uint8_t* input,
             int inputSampleFrames) {
  SwrContext* swr = ost.Resampler.get();
  const int capacity = ff::swr_get_out_samples(swr, inputSampleFrames);
  const int frameBytes = FrameBytes(ost.Encoder);
  if (capacity <= 0)
    return 0;
  std::vector<uint8_t>& buffer = run.ResampleBuffer;
  if (buffer.size() < static_cast<size_t>(capacity) * frameBytes)
    buffer.resize(static_cast<size_t>(capacity) * frameBytes);
  uint8_t* output = buffer.data();
  const int produced = ff::swr_convert(swr, &output, capacity, input ? &input : nullptr,
                                       input ? inputSampleFrames : 0);
  if (produced < 0)
    throw FFMpegException(
        EncoderErrorText("Audio resampling failed for " + StreamName(ost), produced));
  return produced * frameBytes;
}

void CreateResampler(TOutputStreamState& ost, const TInputStreamState& ist, int decoderRate,
                     int decoderChannels) {
  const AVCodecContext* encoder = ost.Encoder;
  // The resampler's filter grows with the ratio of the rates: a damaged
  // header's 500 MHz took 13 s and 1.6 GB only to be refused. No audio is
  // sampled faster than 768 kHz.
  constexpr int kFastestRate = 768000;
  const auto resamplable = [](int rate) { return rate > 0 && rate <= kFastestRate; };
  if (resamplable(decoderRate) && resamplable(encoder->sample_rate)) {
    TLayoutGuard inLayout{
        LayoutFor(ist.Decoder ? &ist.Decoder->ch_layout : nullptr, decoderChannels)};
    ost.Resampler = MakeResampler(encoder->ch_layout, AV_SAMPLE_FMT_S16, encoder->sample_rate,
                                  inLayout.Layout, AV_SAMPLE_FMT_S16, decoderRate);
  }
  if (!ost.Resampler)
    throw FFMpegException(platform::FormatText(
        "Can not resample %d channels @ %d Hz to %d channels @ %d Hz", decoderChannels, decoderRate,
        encoder->ch_layout.nb_channels, encoder->sample_rate));
  ost.ResamplerInputRate = decoderRate;
  ost.ResamplerInputChannels = decoderChannels;
}

// Without sync corrections the stream's clock follows the input's, jumps
// included; of a forward jump longer than the input could justify only
// that much is kept (a muxer would have to fill the rest or refuse it).
void FollowInputClock(TTranscodeRun& run, TOutputStreamState& ost, const TInputStreamState& ist) {
  const int rate = ost.Encoder->sample_rate;
  double target = SyncInputPts(run, ost) * rate - ost.SkippedGapFrames -
                  static_cast<double>(FifoSampleFrames(ost));
  const double gap = target - static_cast<double>(ost.SyncOpts);
  const double longest = LongestFilledGap(run, ist) * rate;
  if (gap > longest) {
    ost.SkippedGapFrames += gap - longest;
    target -= gap - longest;
    LogShortenedGap(run.Session, ost, gap / rate, longest / rate);
  }
  ost.SyncOpts = std::llround(std::clamp(target, -1e15, 1e15));
}

} // namespace

int ConvertDecodedAudio(TTranscodeRun& run, TInputStreamState& ist, const AVFrame& frame) {
  const int channels = frame.ch_layout.nb_channels;
  const int sampleFrames = frame.nb_samples;
  if (channels <= 0 || sampleFrames <= 0 || frame.sample_rate <= 0)
    return 0;
  const int size = sampleFrames * channels * 2;
  if (run.SampleBuffer.size() < static_cast<size_t>(size))
    run.SampleBuffer.resize(std::max(size, kMinSampleBufferBytes));
  const bool changed = ist.S16SampleRate != frame.sample_rate || ist.S16Channels != channels;
  ist.S16SampleRate = frame.sample_rate;
  ist.S16Channels = channels;
  if (frame.format == AV_SAMPLE_FMT_S16) {
    ist.ToS16.reset();
    std::memcpy(run.SampleBuffer.data(), frame.data[0], size);
    return size;
  }
  if (!ist.ToS16 || changed || ist.ToS16SourceFormat != frame.format) {
    TLayoutGuard layout{LayoutFor(&frame.ch_layout, channels)};
    ist.ToS16 = MakeResampler(layout.Layout, AV_SAMPLE_FMT_S16, frame.sample_rate, layout.Layout,
                              static_cast<AVSampleFormat>(frame.format), frame.sample_rate);
    if (!ist.ToS16)
      throw FFMpegException(platform::FormatText(
          "Can not convert %s audio of input stream #%d.%d to 16-bit samples",
          ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame.format)), ist.FileIndex,
          ist.StreamIndex));
    ist.ToS16SourceFormat = frame.format;
  }
  uint8_t* output = run.SampleBuffer.data();
  const int converted =
      ff::swr_convert(ist.ToS16.get(), &output, sampleFrames,
                      const_cast<const uint8_t**>(frame.extended_data), sampleFrames);
  return converted > 0 ? converted * channels * 2 : 0;
}

void DoAudioOut(TTranscodeRun& run, TOutputStreamState& ost, TInputStreamState& ist,
                const uint8_t* samples, int size) {
  TCustomFFmpegHlpr& session = run.Session;
  const AVCodecContext* encoder = ost.Encoder;
  const int decoderRate = ist.S16SampleRate ? ist.S16SampleRate : ist.Decoder->sample_rate;
  const int decoderChannels =
      ist.S16Channels ? ist.S16Channels : ist.Decoder->ch_layout.nb_channels;
  if (decoderRate <= 0 || decoderChannels <= 0 || size <= 0)
    return;
  if (encoder->ch_layout.nb_channels != decoderChannels || encoder->sample_rate != decoderRate ||
      session.AudioSyncMethod > 1)
    ost.AudioResample = true;
  // The rate or channel count can change mid-stream (files joined end to
  // end, a 5.1 programme followed by a stereo one): the resampler follows.
  if (ost.AudioResample && (!ost.Resampler || ost.ResamplerInputRate != decoderRate ||
                            ost.ResamplerInputChannels != decoderChannels))
    CreateResampler(ost, ist, decoderRate, decoderChannels);
  if (!ost.AudioFifo)
    ost.AudioFifo.reset(ff::av_fifo_alloc2(1024, 1, AV_FIFO_FLAG_AUTO_GROW));
  if (!ost.AudioFifo)
    RaiseEncodingFailed(ost, AVERROR(ENOMEM));

  if (session.AudioSyncMethod != 0) {
    if (!SynchroniseAudio(run, ost, ist, samples, size, decoderRate, decoderChannels))
      return;
  } else {
    FollowInputClock(run, ost, ist);
  }
  if (ost.AudioResample) {
    const int resampled = Resample(run, ost, samples, size / (2 * decoderChannels));
    EncodeBytes(run, ost, run.ResampleBuffer.data(), resampled);
  } else {
    EncodeBytes(run, ost, samples, size);
  }
}

void FlushAudioEncoder(TTranscodeRun& run, TOutputStreamState& ost) {
  const AVCodecContext* encoder = ost.Encoder;
  if (ost.Resampler) {
    // The resampler's filter holds back a few samples; they belong to the end.
    const int tail = Resample(run, ost, nullptr, 0);
    if (tail > 0) {
      std::vector<uint8_t> held(run.ResampleBuffer.begin(), run.ResampleBuffer.begin() + tail);
      EncodeBytes(run, ost, held.data(), tail);
    }
  }
  // The last, partial frame: the library pads it with silence for encoders
  // that cannot take a small last frame.
  if (!TakesAnyFrameSize(encoder) && ost.AudioFifo) {
    const int frameBytes = FrameBytes(encoder);
    const size_t left = ff::av_fifo_can_read(ost.AudioFifo.get()) / frameBytes * frameBytes;
    if (left > 0) {
      std::vector<uint8_t>& buffer = run.ResampleBuffer;
      if (buffer.size() < left)
        buffer.resize(left);
      ff::av_fifo_read(ost.AudioFifo.get(), buffer.data(), left);
      EncodeSamples(run, ost, buffer.data(), static_cast<int>(left / frameBytes));
    }
  }
  const medialib::TLibraryErrorWatch reason;
  const int written = EncodeAndWrite(run, ost, nullptr);
  if (written < 0)
    RaiseEncodingFailed(ost, written, &reason);
  run.Session.AudioSize += written;
}

} // namespace engine
