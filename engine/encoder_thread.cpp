/*
 * Runs one encoder on a worker thread behind a bounded frame queue. Send queues a reference to
 * each frame, waiting while Capacity frames are queued, and a nullptr frame asks the worker to
 * drain the encoder. Run encodes outside the lock and queues each packet with its statistics.
 * Packets reach the caller's sink only on the caller's thread, in Send and CatchUp, and the
 * worker's error is returned by every later Send.
 */
#include "engine/encoder_thread.h"

#include "medialib/ff.h"
#include "medialib/library_error_line.h"

#include <utility>

namespace engine {

// A queue size of 0 is taken as 1.
TEncoderThread::TEncoderThread(AVCodecContext& encoder, std::size_t queueFrames)
    : Encoder(encoder), Capacity(queueFrames > 0 ? queueFrames : 1), Thread([this] { Run(); }) {}

TEncoderThread::~TEncoderThread() {
  {
    std::lock_guard lock(Lock);
    Quit = true;
    Changed.notify_all();
  }
  Thread.join();
}

int TEncoderThread::Send(const AVFrame* frame, const TPacketSink& sink) {
  // The frame is referenced before locking, so the caller may reuse its own frame as soon as Send
  // returns.
  medialib::TFramePtr reference;
  if (frame) {
    reference.reset(ff::av_frame_alloc());
    if (!reference || ff::av_frame_ref(reference.get(), frame) < 0)
      return AVERROR(ENOMEM);
  }
  std::unique_lock lock(Lock);
  for (;;) {
    Deliver(lock, sink);
    if (Error < 0) {
      // The library said why on the encoder's thread; the run's thread
      // reports the failure.
      medialib::NoteLibraryMessage(AV_LOG_ERROR, ErrorLine);
      return Error;
    }
    if (frame ? Frames.size() < Capacity : Finished)
      break;
    // Asked once; the worker takes queued frames before the end, so the drain comes after every
    // frame already sent.
    if (!frame && !EndQueued) {
      EndQueued = true;
      Changed.notify_all();
    }
    Changed.wait(lock, [&] {
      return !Packets.empty() || Error < 0 || (frame ? Frames.size() < Capacity : Finished);
    });
  }
  if (!frame)
    return 0;
  if (Finished) // the stream has ended already: nothing takes the frame any more
    return AVERROR_EOF;
  Frames.push_back(std::move(reference));
  Changed.notify_all();
  Deliver(lock, sink);
  return 0;
}

void TEncoderThread::CatchUp(const TPacketSink& sink) {
  std::unique_lock lock(Lock);
  // Busy covers a frame already taken from the queue but still being encoded; without it, an empty
  // queue could end the wait before that frame's packets are queued.
  Changed.wait(lock, [this] { return Finished || (Frames.empty() && !Busy); });
  Deliver(lock, sink);
}

void TEncoderThread::Deliver(std::unique_lock<std::mutex>& lock, const TPacketSink& sink) {
  while (!Packets.empty()) {
    TEncodedPacket ready = std::move(Packets.front());
    Packets.pop_front();
    // The worker keeps encoding and queuing packets while the sink writes.
    lock.unlock();
    sink(*ready.Packet, ready.Stats); // an exception leaves with the lock released
    lock.lock();
  }
}

void TEncoderThread::Run() {
  for (;;) {
    medialib::TFramePtr frame;
    {
      std::unique_lock lock(Lock);
      Changed.wait(lock, [this] { return Quit || !Frames.empty() || EndQueued; });
      // Quit wins over queued frames, which are then dropped unencoded.
      if (Quit)
        return;
      if (!Frames.empty()) {
        frame = std::move(Frames.front());
        Frames.pop_front();
      }
      Busy = true;
      Changed.notify_all(); // room in the queue
    }
    // No frame means the end was asked for with the queue empty, so Encode(nullptr) drains the
    // encoder.
    const bool end = !frame;
    const medialib::TLibraryErrorWatch reason;
    const int result = Encode(frame.get());
    frame.reset(); // the picture's buffer goes back before the next is asked for
    std::lock_guard lock(Lock);
    Busy = false;
    if (result < 0) {
      Error = result;
      ErrorLine = reason.LastLine();
    }
    // After the drain or an error the thread stops; a later Send with a frame gets the error, or
    // AVERROR_EOF.
    Finished = end || result < 0;
    Changed.notify_all();
    if (Finished)
      return;
  }
}

int TEncoderThread::Encode(const AVFrame* frame) {
  int result = ff::avcodec_send_frame(&Encoder, frame);
  if (result == AVERROR_EOF && !frame)
    return 0; // drained already
  if (result < 0)
    return result;
  for (;;) {
    TEncodedPacket ready{medialib::TPacketPtr(ff::av_packet_alloc()), {}};
    if (!ready.Packet)
      return AVERROR(ENOMEM);
    result = ff::avcodec_receive_packet(&Encoder, ready.Packet.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
      return 0;
    if (result < 0)
      return result;
    // Copied now, since stats_out is rewritten by the encoder for its next packet.
    if (Encoder.stats_out)
      ready.Stats = Encoder.stats_out;
    std::lock_guard lock(Lock);
    Packets.push_back(std::move(ready));
    Changed.notify_all();
  }
}

} // namespace engine
