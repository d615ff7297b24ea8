#include "engine/dv_frames.h"

#include "engine/ffmpeg_exception.h"
#include "medialib/ff.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace engine {

namespace {

// How far sound and pictures may drift apart before the pacer stops
// waiting: pictures whose sound has not come by then are written with
// silence (the sound has ended or has a hole), and sound that far ahead of
// any picture is let go (the pictures have ended), so neither piles up.
constexpr int kMaxWaitSeconds = 4;

bool IsPositive(AVRational q) {
  return q.num > 0 && q.den > 0;
}

[[noreturn]] void RaiseOutOfMemory() {
  throw FFMpegException("av_mallocz fail");
}

} // namespace

std::unique_ptr<TDvFramePacer> TDvFramePacer::For(const AVFormatContext& output) {
  if (std::string_view(output.oformat->name) != "dv")
    return nullptr;
  std::unique_ptr<TDvFramePacer> pacer(new TDvFramePacer);
  for (unsigned i = 0; i < output.nb_streams; ++i) {
    const AVStream* stream = output.streams[i];
    const AVCodecParameters* par = stream->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && pacer->PictureIndex < 0) {
      pacer->PictureIndex = static_cast<int>(i);
      pacer->PictureTimeBase = stream->time_base;
      if (IsPositive(stream->avg_frame_rate))
        pacer->FramePeriod = av_inv_q(stream->avg_frame_rate);
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->codec_id == AV_CODEC_ID_PCM_S16LE &&
               par->sample_rate > 0 && par->ch_layout.nb_channels > 0) {
      TSound sound;
      sound.StreamIndex = static_cast<int>(i);
      sound.TimeBase = stream->time_base;
      sound.Rate = par->sample_rate;
      sound.SampleBytes = 2 * par->ch_layout.nb_channels;
      pacer->Sounds.push_back(std::move(sound));
    }
  }
  if (pacer->PictureIndex < 0 || pacer->Sounds.empty())
    return nullptr;
  return pacer;
}

void TDvFramePacer::Take(const AVPacket& packet, const TWrite& write) {
  if (packet.stream_index == PictureIndex) {
    if (!PicturesStarted) {
      PicturesStarted = true;
      FirstPicture = packet.pts != AV_NOPTS_VALUE   ? packet.pts
                     : packet.dts != AV_NOPTS_VALUE ? packet.dts
                                                    : 0;
      // A stream copy may not know its frame rate; its packets do.
      if (!IsPositive(FramePeriod))
        FramePeriod = packet.duration > 0
                          ? AVRational{static_cast<int>(packet.duration) * PictureTimeBase.num,
                                       PictureTimeBase.den}
                          : PictureTimeBase;
    }
    medialib::TPacketPtr picture(ff::av_packet_clone(&packet));
    if (!picture)
      RaiseOutOfMemory();
    Pictures.push_back(std::move(picture));
    Drain(write, false);
    return;
  }
  for (TSound& sound : Sounds)
    if (sound.StreamIndex == packet.stream_index) {
      TakeSound(sound, packet);
      Drain(write, false);
      return;
    }
  // Anything else the file carries goes as it is.
  medialib::TPacketPtr other(ff::av_packet_clone(&packet));
  if (!other)
    RaiseOutOfMemory();
  write(other.get());
}

void TDvFramePacer::Finish(const TWrite& write) {
  Drain(write, true);
}

void TDvFramePacer::TakeSound(TSound& sound, const AVPacket& packet) {
  const int64_t pending = static_cast<int64_t>(sound.Pending.size()) / sound.SampleBytes;
  const int64_t at = packet.pts == AV_NOPTS_VALUE
                         ? AV_NOPTS_VALUE
                         : ff::av_rescale_q(packet.pts, sound.TimeBase, AVRational{1, sound.Rate});
  size_t skip = 0; // bytes of the packet whose place was already filled
  if (!sound.Started) {
    sound.Started = true;
    sound.FirstSample = at != AV_NOPTS_VALUE ? at : FrameStart(sound, FramesWritten);
  } else if (at != AV_NOPTS_VALUE) {
    // A hole in the sound: silence keeps what follows in its place (a hole
    // longer than the pacer waits starts the sound anew at the packet).
    // Sound for a place already filled (with silence, when it came too
    // late) is left out. A sample either way is the rounding of time bases.
    const int64_t hole = at - (sound.FirstSample + pending);
    if (hole > static_cast<int64_t>(kMaxWaitSeconds) * sound.Rate) {
      sound.Pending.clear();
      sound.FirstSample = at;
    } else if (hole > 1) {
      sound.Pending.resize(sound.Pending.size() + hole * sound.SampleBytes, 0);
    } else if (hole < -1) {
      skip = static_cast<size_t>(-hole) * sound.SampleBytes;
    }
  }
  const size_t whole = static_cast<size_t>(packet.size) / sound.SampleBytes * sound.SampleBytes;
  if (skip < whole)
    sound.Pending.insert(sound.Pending.end(), packet.data + skip, packet.data + whole);
  // Sound far ahead of every picture: the pictures have ended.
  const size_t limit = static_cast<size_t>(kMaxWaitSeconds) * sound.Rate * sound.SampleBytes;
  if (Pictures.empty() && sound.Pending.size() > limit) {
    const int64_t excess = static_cast<int64_t>(sound.Pending.size() - limit) / sound.SampleBytes;
    DropBefore(sound, sound.FirstSample + excess);
  }
}

int64_t TDvFramePacer::FrameStart(const TSound& sound, int64_t frame) const {
  const int64_t first = ff::av_rescale_q(FirstPicture, PictureTimeBase, AVRational{1, sound.Rate});
  // Rounded up, so that the sound handed over never falls short of what the
  // muxer takes for the frames so far (its own NTSC pattern is the exact
  // count rounded down).
  const int64_t num = static_cast<int64_t>(sound.Rate) * FramePeriod.num;
  return first + (frame * num + FramePeriod.den - 1) / FramePeriod.den;
}

void TDvFramePacer::DropBefore(TSound& sound, int64_t sample) {
  if (sample <= sound.FirstSample)
    return;
  const size_t bytes = std::min(
      sound.Pending.size(), static_cast<size_t>(sample - sound.FirstSample) * sound.SampleBytes);
  sound.Pending.erase(sound.Pending.begin(), sound.Pending.begin() + bytes);
  sound.FirstSample = sample;
}

bool TDvFramePacer::SoundReady(TSound& sound) {
  if (!sound.Started)
    return false;
  DropBefore(sound, FrameStart(sound, FramesWritten));
  const int64_t pending = static_cast<int64_t>(sound.Pending.size()) / sound.SampleBytes;
  return sound.FirstSample + pending >= FrameStart(sound, FramesWritten + 1);
}

void TDvFramePacer::Drain(const TWrite& write, bool end) {
  while (!Pictures.empty()) {
    const bool overdue =
        av_q2d(FramePeriod) * static_cast<double>(Pictures.size()) > kMaxWaitSeconds;
    bool ready = true;
    for (TSound& sound : Sounds)
      ready = SoundReady(sound) && ready;
    if (!ready && !end && !overdue)
      return;
    medialib::TPacketPtr picture = std::move(Pictures.front());
    Pictures.pop_front();
    write(picture.get());
    for (TSound& sound : Sounds)
      WriteSound(sound, write);
    ++FramesWritten;
  }
}

// The sound of the frame being written: what the sound holds of its period,
// silence for the rest.
void TDvFramePacer::WriteSound(TSound& sound, const TWrite& write) {
  const int64_t start = FrameStart(sound, FramesWritten);
  const int64_t end = FrameStart(sound, FramesWritten + 1);
  const int samples = static_cast<int>(end - start);
  medialib::TPacketPtr packet(ff::av_packet_alloc());
  if (!packet || ff::av_new_packet(packet.get(), samples * sound.SampleBytes) < 0)
    RaiseOutOfMemory();
  std::memset(packet->data, 0, packet->size);
  if (sound.Started) {
    DropBefore(sound, start);
    const int64_t lead = std::min<int64_t>(sound.FirstSample - start, samples); // late start
    const size_t offset = static_cast<size_t>(lead) * sound.SampleBytes;
    const size_t bytes = std::min(sound.Pending.size(), static_cast<size_t>(packet->size) - offset);
    std::memcpy(packet->data + offset, sound.Pending.data(), bytes);
    if (lead < samples)
      DropBefore(sound, end);
  }
  packet->stream_index = sound.StreamIndex;
  packet->pts = packet->dts = ff::av_rescale_q(start, AVRational{1, sound.Rate}, sound.TimeBase);
  packet->duration = ff::av_rescale_q(samples, AVRational{1, sound.Rate}, sound.TimeBase);
  packet->flags |= AV_PKT_FLAG_KEY;
  write(packet.get());
}

} // namespace engine
