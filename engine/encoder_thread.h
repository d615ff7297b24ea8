// TEncoderThread: one output stream's encoder on a thread of its own, so that
// a codec that does not thread by itself encodes while the run's thread
// reads and decodes what follows. The run's thread hands it frames through a
// small bounded queue (a few frames, never the file) and takes back the
// packets it made; it waits only when the queue is full (and, at the end,
// for the encoder to finish).
//
// Threads: every member is called on the run's thread. From construction to
// destruction only the encoder thread calls the encoder; the run's thread may
// read the fields that opening fixed (time base, sizes, formats, flags).
#pragma once

#include "medialib/owners.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

class TEncoderThread {
public:
  // Receives each packet the encoder made, on the run's thread, with the
  // encoder's two-pass statistics text for it (empty when there is none). It
  // may raise; the exception leaves Send.
  using TPacketSink = std::function<void(AVPacket& packet, const std::string& stats)>;

  // `encoder` is open and stays open until this object is gone.
  TEncoderThread(AVCodecContext& encoder, std::size_t queueFrames);
  // Ends the thread and waits for it; frames still queued are dropped.
  ~TEncoderThread();
  TEncoderThread(const TEncoderThread&) = delete;
  TEncoderThread& operator=(const TEncoderThread&) = delete;

  // Queues a new reference of `frame` (waiting while the queue is full) and
  // passes the packets ready so far to `sink`. nullptr ends the stream: waits
  // until the encoder has given out everything it holds. Returns 0, or the
  // encoder's error code (from then on the thread takes no more frames).
  int Send(const AVFrame* frame, const TPacketSink& sink);
  // Waits until the encoder has encoded every frame it was given and stands
  // idle, then passes every packet it made to `sink`: what a plain encoder
  // would have given back by now. An encoder error is left for the next Send.
  void CatchUp(const TPacketSink& sink);

private:
  struct TEncodedPacket {
    medialib::TPacketPtr Packet;
    std::string Stats;
  };

  void Run();
  // Sends one frame (nullptr: the end) and queues what comes back; returns
  // 0 or the encoder's error code.
  int Encode(const AVFrame* frame);
  // Hands every ready packet to `sink`, unlocking `lock` around each call.
  void Deliver(std::unique_lock<std::mutex>& lock, const TPacketSink& sink);

  AVCodecContext& Encoder;
  const std::size_t Capacity;
  std::mutex Lock;
  std::condition_variable Changed;
  // Guarded by Lock.
  std::deque<medialib::TFramePtr> Frames;
  std::deque<TEncodedPacket> Packets;
  bool EndQueued = false; // the run's thread said the stream has ended
  bool Busy = false;      // the encoder thread is encoding a frame
  bool Finished = false;  // the thread takes nothing more (the end, or an error)
  bool Quit = false;      // the owner is going away
  int Error = 0;
  std::string ErrorLine; // what the library logged about Error
  std::thread Thread; // last: starts once everything above exists
};

} // namespace engine
