// The statistics text a first pass leaves for the second, as the encoders
// built on the library's common MPEG video rate control read it: one entry
// per picture, each ended by ';'. Their reader trusts the text (an entry's
// picture number past the count stops the program, an unknown picture type
// is used as an index), and when the second pass cannot reach its bit rate
// with those statistics the library frees its rate-control state twice and
// the program dies. The file is anybody's text under a known name, so the
// run checks it, and the bit rate asked for, before an encoder sees it.
#pragma once

#include "medialib/av_headers.h"

#include <string>

namespace engine {

// The encoder reads its statistics through that rate control (MPEG-1/2/4,
// H.263, the Windows Media and RealVideo encoders, Flash video, MJPEG).
bool ReadsMpegVideoPassStatistics(const AVCodec& encoder);

// "" when every entry of `text` is one the first pass writes (its fields all
// there, the picture number within the entries, a known picture type, no
// negative count); otherwise what is wrong, e.g. "entry 3 is incomplete".
std::string DamageInPassStatistics(const std::string& text);

// The lowest bit rate (bit/s) at which the second pass can spend no more
// than it is given: every picture at the coarsest quantiser `qmax` (its
// texture bits scaled from the quantiser of the first pass, as the rate
// control models them), plus its motion and header bits, over the pictures
// of the well-formed `text` at `framesPerSecond`.
double LowestSecondPassBitRate(const std::string& text, double framesPerSecond, int qmax);

} // namespace engine
