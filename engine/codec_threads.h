// How a conversion shares out the processor among its codecs. A task is
// given a number of threads it may keep busy (its budget): the cores
// available, shared out evenly among the tasks that run at the same time.
// Within a task, an encoder that schedules threads of its own (libx264 and
// the like) gets the budget and half as many again, since its frame threads
// spend part of their time waiting on one another's rows; an encoder that
// threads by frames gets the budget; one that does not thread, or threads
// only by slices (which cost quality at the same bit rate: MPEG-4 part 2
// loses about 4 dB of PSNR with two slices, and overshoots its bit rate),
// runs on its own thread beside the decoding instead, fed through a small
// queue. Such an encoder is the slowest stage of its run, so it keeps a core
// to itself: the decoders get what is left of the budget.
#pragma once

#include "medialib/av_headers.h"

namespace engine {

// Threads per task: coresAvailable / tasksAtOnce, at least 1, so that a
// batch never keeps more threads busy than there are cores.
int CodecThreadsPerTask(int tasksAtOnce, int coresAvailable);

struct TEncoderThreading {
  int ThreadCount = 1;    // the encoder's own threads (AVCodecContext::thread_count)
  bool OwnThread = false; // encode on a thread of its own, fed through a queue
};

// How an encoder runs with a task's budget of threads.
TEncoderThreading EncoderThreading(const AVCodec& encoder, int budget);

// The decoders' threads (frame and slice threading where they have them)
// when `encoderThreads` encoders of the run have a thread of their own.
int DecoderThreadCount(int budget, int encoderThreads);

} // namespace engine
