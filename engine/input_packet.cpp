// ProcessInputPacket: one packet of an input stream (or none, to flush) is
// decoded and its frames routed to every output stream that the input feeds,
// or copied as it is into the stream-copied ones.
#include "engine/packet_timing.h"
#include "engine/transcode_state.h"

#include "medialib/ff.h"
#include "platform/text_format.h"

#include <algorithm>
#include <chrono>

namespace engine {

namespace {

// The time one frame lasts, in µs: the frame's (or packet's) own duration
// when it is believable, else the decoder's frame rate, else the stream's.
int64_t VideoFramePeriod(const TCustomFFmpegHlpr& session, const TInputStreamState& ist,
                         int64_t duration) {
  duration = CredibleDuration(session, duration, ist.Stream->time_base);
  if (duration > 0)
    return ff::av_rescale_q(duration, ist.Stream->time_base, kMicrosecondBase);
  AVRational rate = ist.Decoder ? ist.Decoder->framerate : AVRational{0, 1};
  if (rate.num <= 0 || rate.den <= 0)
    rate = ist.Stream->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0)
    return 0;
  return ff::av_rescale(1000000, rate.den, rate.num);
}

// Next pts of a stream that is copied, not decoded.
void AdvanceWithoutDecoding(const TCustomFFmpegHlpr& session, TInputStreamState& ist,
                            const AVPacket& packet) {
  const AVCodecParameters* par = ist.Stream->codecpar;
  if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
    const int64_t duration = CredibleDuration(session, packet.duration, ist.Stream->time_base);
    if (duration > 0)
      ist.NextPts += ff::av_rescale_q(duration, ist.Stream->time_base, kMicrosecondBase);
    else if (par->sample_rate > 0)
      ist.NextPts += static_cast<int64_t>(1000000) * par->frame_size / par->sample_rate;
  } else if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
    ist.NextPts += VideoFramePeriod(session, ist, packet.duration);
  }
}

// Reading at the input's native speed: before a packet is handed on, wait
// while the input's clock is more than 50 ms ahead of the time since reading
// began. A stop or a pause ends the wait at once.
void PaceInput(TCustomFFmpegHlpr& session, TInputStreamState& ist) {
  if (!ist.RateEmu)
    return;
  const int64_t ahead = ist.Pts - (ff::av_gettime() - ist.Start);
  if (ahead > 50000)
    session.WaitForPacing(std::chrono::microseconds(ahead));
  ist.Frame += 1;
}

bool PassesStartGate(const TTranscodeRun& run, const TInputStreamState& ist) {
  return run.Session.StartTime == 0 || ist.Pts >= run.Session.StartTime;
}

// Volume in 256ths, applied to interleaved signed 16-bit samples. The
// product is taken in 64 bits: a large volume would overflow an int.
void ScaleVolume(std::vector<uint8_t>& buffer, int size, int volume) {
  auto* samples = reinterpret_cast<int16_t*>(buffer.data());
  for (int i = 0; i < size / 2; ++i) {
    const int64_t v = (int64_t{samples[i]} * volume + 128) >> 8;
    samples[i] = static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
  }
}

void RouteAudio(TTranscodeRun& run, TInputStreamState& ist, int istIndex, const AVFrame& frame) {
  TCustomFFmpegHlpr& session = run.Session;
  const int size = ConvertDecodedAudio(run, ist, frame);
  if (size <= 0)
    return;
  const int64_t bytesPerSecond =
      static_cast<int64_t>(frame.sample_rate) * frame.ch_layout.nb_channels;
  if (bytesPerSecond > 0)
    ist.NextPts += static_cast<int64_t>(size) * 500000 / bytesPerSecond;
  if (session.AudioVolume != 256)
    ScaleVolume(run.SampleBuffer, size, session.AudioVolume);
  if (!PassesStartGate(run, ist))
    return;
  for (TOutputStreamState& ost : run.OutputStreams)
    if (ost.SourceIndex == istIndex && ost.EncodingNeeded)
      DoAudioOut(run, ost, ist, run.SampleBuffer.data(), size);
}

void RouteVideo(TTranscodeRun& run, TInputStreamState& ist, int istIndex, AVFrame& frame) {
  TCustomFFmpegHlpr& session = run.Session;
  ist.Quality = static_cast<float>(frame.quality);
  ist.NextPts += VideoFramePeriod(session, ist, frame.pkt_duration);
  medialib::TFramePtr replacement;
  AVFrame* picture = PreprocessPicture(run, ist, &frame, replacement);
  if (!PassesStartGate(run, ist))
    return;
  for (TOutputStreamState& ost : run.OutputStreams) {
    if (ost.SourceIndex != istIndex || !ost.EncodingNeeded)
      continue;
    const int encodedSize = DoVideoOut(run, ost, ist, picture);
    session.VideoSize += encodedSize;
    if (!session.VStatsFileName.empty() && encodedSize != 0)
      WriteVideoStats(run, ost, encodedSize);
  }
}

// A decoder that threads by frames gives a frame out some packets later than
// a plain decoder would; the dts of the frame's own packet then sets the
// clock, as that packet did without threads.
void FollowFramePacket(TInputStreamState& ist, const AVFrame& frame) {
  if (!(ist.Decoder->active_thread_type & FF_THREAD_FRAME) || frame.pkt_dts == kNoTimestamp ||
      frame.pkt_dts == ist.LastFramePacketDts)
    return;
  ist.LastFramePacketDts = frame.pkt_dts;
  ist.NextPts = ff::av_rescale_q(frame.pkt_dts, ist.Stream->time_base, kMicrosecondBase);
}

// Audio and video: every frame the decoder gives for the packet (or, when
// flushing, every frame it still holds). Returns -1 on a decoding error.
int DecodeFrames(TTranscodeRun& run, TInputStreamState& ist, int istIndex, const AVPacket* packet) {
  TCustomFFmpegHlpr& session = run.Session;
  AVCodecContext* decoder = ist.Decoder;
  const int sent = ff::avcodec_send_packet(decoder, packet);
  if (sent < 0 && sent != AVERROR_EOF)
    return -1;
  AVFrame* frame = run.DecodedFrame.get();
  for (int frames = 0;; ++frames) {
    const int received = ff::avcodec_receive_frame(decoder, frame);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
      return 0;
    if (received < 0)
      return -1;
    FollowFramePacket(ist, *frame);
    ist.Pts = ist.NextPts;
    if (packet && frames > 0 && session.Verbose > 0 && session.HasLogHandler())
      session.Log(0, platform::FormatText("Multiple frames in a packet from stream %d",
                                          packet->stream_index));
    try {
      if (decoder->codec_type == AVMEDIA_TYPE_AUDIO)
        RouteAudio(run, ist, istIndex, *frame);
      else
        RouteVideo(run, ist, istIndex, *frame);
    } catch (...) {
      ff::av_frame_unref(frame);
      throw;
    }
    ff::av_frame_unref(frame);
  }
}

struct TSubtitleGuard {
  AVSubtitle Subtitle{};
  ~TSubtitleGuard() { ff::avsubtitle_free(&Subtitle); }
};

int DecodeSubtitle(TTranscodeRun& run, TInputStreamState& ist, int istIndex,
                   const AVPacket& packet) {
  TSubtitleGuard decoded;
  int gotSubtitle = 0;
  if (ff::avcodec_decode_subtitle2(ist.Decoder, &decoded.Subtitle, &gotSubtitle,
                                   const_cast<AVPacket*>(&packet)) < 0)
    return -1;
  ist.Pts = ist.NextPts;
  if (!gotSubtitle || !PassesStartGate(run, ist))
    return 0;
  for (TOutputStreamState& ost : run.OutputStreams)
    if (ost.SourceIndex == istIndex && ost.EncodingNeeded)
      DoSubtitleOut(run, ost, ist, decoded.Subtitle, packet.pts);
  return 0;
}

void FlushEncoders(TTranscodeRun& run, int istIndex) {
  for (TOutputStreamState& ost : run.OutputStreams) {
    if (ost.SourceIndex != istIndex || !ost.EncodingNeeded)
      continue;
    if (ost.Encoder->codec_type == AVMEDIA_TYPE_AUDIO)
      FlushAudioEncoder(run, ost);
    else if (ost.Encoder->codec_type == AVMEDIA_TYPE_VIDEO)
      FlushVideoEncoder(run, ost);
  }
}

} // namespace

int ProcessInputPacket(TTranscodeRun& run, TInputStreamState& ist, int istIndex,
                       const AVPacket* packet) {
  if (ist.NextPts == kNoTimestamp)
    ist.NextPts = ist.Pts;
  if (packet) {
    ist.ClockFromDts = packet->dts != kNoTimestamp;
    if (ist.ClockFromDts)
      ist.NextPts = ist.Pts =
          ff::av_rescale_q(packet->dts, ist.Stream->time_base, kMicrosecondBase);
    if (packet->size <= 0)
      return 0;
    ist.Pts = ist.NextPts;
    // Copied outputs get every packet once, whether or not the stream is
    // also decoded for another output.
    PaceInput(run.Session, ist);
    if (PassesStartGate(run, ist))
      for (TOutputStreamState& ost : run.OutputStreams)
        if (ost.SourceIndex == istIndex && !ost.EncodingNeeded)
          CopyPacket(run, ost, ist, *packet);
    if (!ist.DecodingNeeded) {
      AdvanceWithoutDecoding(run.Session, ist, *packet);
      return 0;
    }
  }
  if (!ist.DecodingNeeded)
    return 0;
  switch (ist.Decoder->codec_type) {
  case AVMEDIA_TYPE_AUDIO:
  case AVMEDIA_TYPE_VIDEO:
    if (DecodeFrames(run, ist, istIndex, packet) < 0)
      return -1;
    break;
  case AVMEDIA_TYPE_SUBTITLE:
    if (packet && DecodeSubtitle(run, ist, istIndex, *packet) < 0)
      return -1;
    break;
  default:
    return -1;
  }
  if (!packet)
    FlushEncoders(run, istIndex);
  return 0;
}

} // namespace engine
