// Reading an Ogg file with the sound's times mended.
//
// The library's Ogg reader times the packets of a page back from the page's
// end position, and counts each empty packet on the page (some muxers put
// several after every Vorbis packet) as lasting as long as the packet before
// it. Every sound packet of such a page is then stamped too early, by as much
// as the empty packets after it were believed to last, and the next page
// starts seconds behind where the last one ended. The last packet of a page
// does carry the page's true time: there the reader's count meets the end
// position. So a sound stream whose empty packets move its clock is held back
// a page at a time and re-timed from that page end by the lengths of its own
// packets; the file's start is taken from the mended times before any packet
// is handed on. Files without such packets read as they are.
#pragma once

#include "medialib/owners.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace engine {

class TOggAudioTiming {
public:
  // `input` is borrowed and must outlive this object. `fromFileStart`: no
  // seek moved the file's position, so its first packets are the streams'
  // first.
  TOggAudioTiming(AVFormatContext& input, bool fromFileStart);

  // The next packet (same results as av_read_frame).
  int ReadPacket(AVPacket* packet);

  // How much later (µs) the file starts than the reader claimed at opening,
  // once known; taken once (later calls give 0).
  int64_t TakeStartCorrection();

private:
  enum class TMode { tmUndecided, tmPlain, tmMended };
  struct TQueued {
    medialib::TPacketPtr Packet;
    bool Held = false; // its true time is not known yet
  };
  struct TStreamClock {
    bool Audio = false;
    TMode Mode = TMode::tmUndecided;
    int64_t PrevDts = INT64_MIN;     // the reader's dts of the stream's last packet
    int64_t PrevDuration = 0;        // ... and its length (0 for an empty packet)
    int64_t NextDts = INT64_MIN;     // where the last re-timed packet ended
    int64_t FirstDts = INT64_MIN;    // the stream's first true time
    std::vector<TQueued*> Held;      // sound packets waiting for their page end (in Queue)
  };

  void Take(medialib::TPacketPtr packet);
  void Retime(TStreamClock& clock, bool atPageEnd);
  void Release(TStreamClock& clock);
  void EndStartPhaseIfDue(bool force);

  AVFormatContext& Input;
  bool Enabled = false;
  bool StartPhase = true; // nothing is handed on until every sound stream is understood
  bool FromFileStart = true;
  bool EndOfFile = false;
  int EndCode = 0;
  int64_t StartCorrection = 0;
  std::vector<TStreamClock> Clocks;
  std::deque<TQueued> Queue; // read, not yet handed on; references stay valid
};

} // namespace engine
