// The one road from an encoder to an output file, shared by the audio and
// video paths and their flushes.
#pragma once

#include "engine/transcode_state.h"

namespace engine {

// Sends `frame` to the stream's encoder (nullptr: drain it at the end of the
// run), then writes every packet the encoder gives back: what the packet
// says of its picture goes into the stream's Coded* fields, timestamps are
// rescaled from the encoder's to the stream's time base, and two-pass
// statistics are appended to the pass log file when one is open. Returns the
// payload bytes written, or a negative library error code of the encoder
// (the caller turns it into its own message). Muxer failures raise through
// WriteFrame. An encoder on its own thread gets the frame through its queue;
// the packets written are then those it has made so far, which may belong
// to earlier frames (the end of the run waits for all of them).
int EncodeAndWrite(TTranscodeRun& run, TOutputStreamState& ost, const AVFrame* frame);

// An encoder on a thread of its own: waits until it has encoded every frame
// it was given and writes the packets it made, counted in the session's
// audio or video size, so that the stream's written position is what it
// would be without the thread. Nothing for an encoder on the run's thread.
void CatchUpEncoder(TTranscodeRun& run, TOutputStreamState& ost);

// "<prefix>: <the library's text for code>".
std::string EncoderErrorText(const std::string& prefix, int code);

} // namespace engine
