// How a conversion shares out the processor among its codecs. A task is
// given a number of threads it may keep busy (its budget): the cores
// available, shared out evenly among the tasks that run at the same time.
// Within a task, an encoder that schedules threads of its own (libx264 and
// the like) gets the budget, half as many again and two more, since its
// frame threads spend part of their time waiting on one another's rows; an
// encoder that threads by frames gets the budget; one that does not thread, or threads
// only by slices (which cost quality at the same bit rate: MPEG-4 part 2
// loses about 4 dB of PSNR with two slices, and overshoots its bit rate),
// runs on its own thread beside the decoding instead, fed through a small
// queue. Such an encoder is the slowest stage of its run, so it keeps a core
// to itself: the decoders get what is left of the budget.
//
// An encoder with threads of its own is fed from a thread of its own too:
// libx264 holds the thread that feeds it until its oldest frame is done, so
// fed from the run's thread it would stop the decoding each time. And the
// run's thread (reading, decoding, scaling, the audio path, muxing: about a
// tenth of an H.264 job's work) gives way to such an encoder's threads: on
// two cores libx264's frame threads wait on one another's rows for about an
// eighth of the time, leaving a core idle, and the run's thread, taking a
// core only when they leave one, fills those gaps instead of slowing the
// frame they wait for. Not so beside an encoder that does not thread
// (MPEG-4): there the decoding is what keeps it fed, and lowered it left
// the encoder waiting.
#pragma once

#include "medialib/av_headers.h"

namespace engine {

// Threads per task: coresAvailable / tasksAtOnce, at least 1, so that a
// batch never keeps more threads busy than there are cores.
int CodecThreadsPerTask(int tasksAtOnce, int coresAvailable);

// Frames libx264 encodes at once beyond its own choice (one and a half per
// core). On two cores its three frame threads left a core idle an eighth
// of the time, each waiting on the rows of the frame before; with five, a
// waiting thread has another frame to give way to: 1.81 cores busy became
// 1.95, 18 % less wall time, for 22 MiB more at 720p.
inline constexpr int kExtraFramesInFlight = 2;

struct TEncoderThreading {
  int ThreadCount = 1;    // the encoder's own threads (AVCodecContext::thread_count)
  bool OwnThread = false; // encode on a thread of its own, fed through a queue
};

// How an encoder runs with a task's budget of threads.
TEncoderThreading EncoderThreading(const AVCodec& encoder, int budget);

// Nice steps the run's thread goes below its encoders' threads. Five steps
// (a third of their weight) still took enough of the cores from libx264's
// frame threads to leave the gaps; ten fill them.
inline constexpr int kRunThreadNiceSteps = 10;

// The decoders' threads (frame and slice threading where they have them)
// when `encoderThreads` encoders of the run have a thread of their own.
int DecoderThreadCount(int budget, int encoderThreads);

} // namespace engine
