#include "engine/ogg_audio_timing.h"

#include "engine/session.h"
#include "medialib/ff.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace engine {

namespace {

// Sound packets held for one stream before they are handed on with times
// counted from the last page end: a bound on memory for a file whose pages
// never end the way this expects.
constexpr std::size_t kMaxHeldPackets = 4096;
// Packets of all streams read ahead while the file's start is not known.
constexpr std::size_t kMaxStartPackets = 4 * kMaxHeldPackets;

// Times and lengths from a damaged file can be anything: sums saturate
// instead of overflowing.
int64_t Add(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? INT64_MAX : INT64_MIN + 1; // INT64_MIN is "no time"
  return sum;
}

// A packet's length as the reader gave it, when it is one.
int64_t LengthOf(const AVPacket& packet) {
  return std::max<int64_t>(packet.duration, 0);
}

} // namespace

TOggAudioTiming::TOggAudioTiming(AVFormatContext& input, bool fromFileStart)
    : Input(input), FromFileStart(fromFileStart) {
  Enabled = input.iformat && std::string_view(input.iformat->name) == "ogg";
  Clocks.resize(input.nb_streams);
  bool anyAudio = false;
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    Clocks[i].Audio = input.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    anyAudio = anyAudio || Clocks[i].Audio;
  }
  Enabled = Enabled && anyAudio;
  StartPhase = Enabled;
}

int64_t TOggAudioTiming::TakeStartCorrection() {
  return std::exchange(StartCorrection, 0);
}

// Gives the held packets of the stream their true times: counted back from
// the page end the stream's clock last stood at, or, without one, on from
// where its last re-timed packet ended.
void TOggAudioTiming::Retime(TStreamClock& clock, bool atPageEnd) {
  if (clock.Held.empty())
    return;
  if (atPageEnd && clock.PrevDts != kNoTimestamp && clock.PrevDts != INT64_MIN) {
    int64_t end = clock.PrevDts;
    for (auto held = clock.Held.rbegin(); held != clock.Held.rend(); ++held) {
      AVPacket& packet = *(*held)->Packet;
      // The page's last sound packet starts at the page end's time.
      if (held != clock.Held.rbegin())
        end = Add(end, -LengthOf(packet));
      packet.pts = packet.dts = end;
    }
  } else {
    int64_t next = clock.NextDts != INT64_MIN ? clock.NextDts : clock.Held.front()->Packet->dts;
    for (TQueued* held : clock.Held) {
      held->Packet->pts = held->Packet->dts = next;
      next = Add(next, LengthOf(*held->Packet));
    }
  }
  const AVPacket& last = *clock.Held.back()->Packet;
  clock.NextDts = Add(last.dts, LengthOf(last));
  if (clock.FirstDts == INT64_MIN)
    clock.FirstDts = clock.Held.front()->Packet->dts;
  Release(clock);
}

void TOggAudioTiming::Release(TStreamClock& clock) {
  for (TQueued* held : clock.Held)
    held->Held = false;
  clock.Held.clear();
}

void TOggAudioTiming::Take(medialib::TPacketPtr packet) {
  const int index = packet->stream_index;
  if (index < 0 || index >= static_cast<int>(Clocks.size()) || !Clocks[index].Audio) {
    Queue.push_back({std::move(packet), false});
    return;
  }
  TStreamClock& clock = Clocks[index];
  const int64_t dts = packet->dts;
  // An empty packet carries no sound: it is not handed on, but whether the
  // reader let it move the stream's clock tells how its times were made.
  if (packet->size <= 0) {
    if (clock.PrevDts != INT64_MIN && dts != kNoTimestamp && clock.PrevDts != kNoTimestamp &&
        dts != Add(clock.PrevDts, clock.PrevDuration))
      clock.Mode = TMode::tmMended;
    clock.PrevDts = dts;
    clock.PrevDuration = 0;
    return;
  }
  // Within a page the reader's times only go forward: a step back is the
  // start of the next page.
  const bool backward = clock.PrevDts != INT64_MIN && clock.PrevDts != kNoTimestamp &&
                        dts != kNoTimestamp && dts < clock.PrevDts;
  if (clock.Mode == TMode::tmMended && backward)
    Retime(clock, true);
  else if (clock.Mode == TMode::tmUndecided && !clock.Held.empty())
    clock.Mode = TMode::tmPlain; // two sound packets in a row: the reader's times hold
  if (clock.Mode == TMode::tmPlain)
    Release(clock);
  clock.PrevDts = dts;
  clock.PrevDuration = LengthOf(*packet);
  Queue.push_back({std::move(packet), clock.Mode != TMode::tmPlain});
  if (Queue.back().Held)
    clock.Held.push_back(&Queue.back());
  if (clock.Held.size() > kMaxHeldPackets)
    Retime(clock, false);
}

// The start phase ends once every sound stream is known to be plain or has
// its first true time; then the file's start is corrected by what the
// reader got wrong about it, before any packet is handed on.
void TOggAudioTiming::EndStartPhaseIfDue(bool force) {
  if (!StartPhase)
    return;
  for (TStreamClock& clock : Clocks) {
    if (!clock.Audio)
      continue;
    const bool understood = clock.Mode == TMode::tmPlain ||
                            (clock.Mode == TMode::tmMended && clock.FirstDts != INT64_MIN) ||
                            (clock.Mode == TMode::tmUndecided && clock.Held.empty());
    if (!understood && !force)
      return;
  }
  StartPhase = false;
  if (!FromFileStart || Input.start_time == AV_NOPTS_VALUE)
    return;
  int64_t start = INT64_MAX;
  for (unsigned i = 0; i < Input.nb_streams; ++i) {
    const AVStream& stream = *Input.streams[i];
    const TStreamClock& clock = Clocks[i];
    const int64_t first = clock.Audio && clock.Mode == TMode::tmMended ? clock.FirstDts
                                                                        : stream.start_time;
    if (first == AV_NOPTS_VALUE || first == INT64_MIN)
      continue;
    start = std::min(start, ff::av_rescale_q(first, stream.time_base, kMicrosecondBase));
  }
  // A correction of more than a day is a damaged file's, not a page's.
  constexpr int64_t kDayMicroseconds = int64_t{86400} * 1000000;
  const int64_t correction = Add(start, -Input.start_time);
  if (start != INT64_MAX && correction > -kDayMicroseconds && correction < kDayMicroseconds)
    StartCorrection = correction;
}

int TOggAudioTiming::ReadPacket(AVPacket* packet) {
  if (!Enabled)
    return ff::av_read_frame(&Input, packet);
  for (;;) {
    if (!Queue.empty() && !StartPhase && !Queue.front().Held) {
      ff::av_packet_move_ref(packet, Queue.front().Packet.get());
      Queue.pop_front();
      return 0;
    }
    if (EndOfFile) {
      if (Queue.empty())
        return EndCode;
      // The last page ends the file: its last packet carries its time.
      for (TStreamClock& clock : Clocks)
        Retime(clock, clock.Mode == TMode::tmMended);
      EndStartPhaseIfDue(true);
      continue;
    }
    medialib::TPacketPtr next(ff::av_packet_alloc());
    if (!next)
      return AVERROR(ENOMEM);
    const int read = ff::av_read_frame(&Input, next.get());
    if (read < 0) {
      EndOfFile = true;
      EndCode = read;
      continue;
    }
    Take(std::move(next));
    EndStartPhaseIfDue(Queue.size() > kMaxStartPackets);
  }
}

} // namespace engine
