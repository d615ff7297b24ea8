// How a conversion shares out the processor among its codecs. A task is
// given a number of threads it may keep busy (its budget): the cores
// available, shared out evenly among the tasks that run at the same time.
// Within a task, decoders thread by frames and slices; an encoder that
// threads well (libx264 and the like) gets the budget as its own threads;
// one that does not thread, or threads only by slices (which cost quality
// at the same bit rate: MPEG-4 part 2 loses about 4 dB of PSNR with two
// slices), runs on its own thread beside the decoding instead, fed through
// a small queue.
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

// The decoder's threads (frame and slice threading where it has them).
int DecoderThreadCount(int budget);

} // namespace engine
