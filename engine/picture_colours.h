// The colour description of re-encoded pictures (primaries, transfer,
// matrix, range) and the scalers that keep it true.
//
// The source's description goes to the encoder, which writes it where its
// stream has a place for it, and from there to the container. Pictures
// scaled from an HD source into an SD standard (VCD, SVCD, DVD, 3GP) are
// converted to the SD matrix (BT.601), which every player of those
// standards assumes: the scaler alone keeps the numbers of the HD matrix
// (it converts matrices only between YUV and RGB), so such pictures go
// through RGB on their way to the encoder's format.
#pragma once

#include "engine/transcode_state.h"

namespace engine {

// Fills the encoder's colour description from the source (what the user
// set stays) and decides whether the stream's pictures change matrix.
void DescribeEncodedColours(TTranscodeRun& run, TOutputStreamState& ost,
                            const TInputStreamState& ist, AVPixelFormat inFormat, int inHeight);

// A scaler from pictures of the given size and format to the encoder's
// picture (less its padding), or to the RGB step of a matrix change;
// nullptr when the library refuses.
medialib::TScalerPtr MakePictureScaler(const TCustomFFmpegHlpr& session,
                                       const TOutputStreamState& ost, int width, int height,
                                       AVPixelFormat format);

} // namespace engine
