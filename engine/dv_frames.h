// A DV file is a row of fixed frames, each holding one picture and the sound
// that plays with it (1920 samples at 48 kHz for PAL; 1600, 1602, 1602,
// 1602, 1602 for NTSC). The DV muxer builds a frame when a picture arrives
// and fails when a second picture comes before the sound of the first, or
// when pictures are left without sound at the end. Packets in time order
// do not give it that: sound comes in packets of the input's length (1024
// AAC samples), may start later or end sooner than the pictures, and a cut
// at a chosen time ends the sound short of the last picture.
//
// TDvFramePacer stands between the engine and the DV muxer: it holds the
// pictures and the sound of an output, and hands the muxer each picture
// followed by exactly the sound of its frame period, cut from the sound's
// own timeline (silence where the sound starts late, has a gap or ends
// first; sound before the first picture or after the last is left out).
#pragma once

#include "medialib/owners.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace engine {

class TDvFramePacer {
public:
  // Hands one packet to the muxer (which takes its content).
  using TWrite = std::function<void(AVPacket*)>;

  // A pacer for `output` (its header written) when it is a DV file with
  // pictures and 16-bit sound; nullptr when it needs none.
  static std::unique_ptr<TDvFramePacer> For(const AVFormatContext& output);

  // Takes a packet of the output; writes every frame that is complete.
  void Take(const AVPacket& packet, const TWrite& write);
  // The end: every picture still held is written with its sound, silence
  // where the sound ended first.
  void Finish(const TWrite& write);

private:
  struct TSound {
    int StreamIndex = 0;
    AVRational TimeBase{1, 1};
    int Rate = 0;
    int SampleBytes = 0; // one sample of every channel
    std::vector<uint8_t> Pending;
    int64_t FirstSample = 0; // sample number of Pending's first byte
    bool Started = false;    // a packet of sound has arrived
  };

  TDvFramePacer() = default;
  void TakeSound(TSound& sound, const AVPacket& packet);
  // The first sample of frame `frame` on `sound`'s timeline.
  int64_t FrameStart(const TSound& sound, int64_t frame) const;
  bool SoundReady(TSound& sound);
  void Drain(const TWrite& write, bool end);
  void WriteSound(TSound& sound, const TWrite& write);
  void DropBefore(TSound& sound, int64_t sample);

  int PictureIndex = -1;
  AVRational PictureTimeBase{1, 1};
  AVRational FramePeriod{0, 1}; // seconds
  int64_t FirstPicture = 0;     // pts of the first picture (picture time base)
  bool PicturesStarted = false;
  std::deque<medialib::TPacketPtr> Pictures;
  std::vector<TSound> Sounds;
  int64_t FramesWritten = 0;
};

} // namespace engine
