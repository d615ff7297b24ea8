// Clips written by other programs than ours: GStreamer's own encoders and
// muxers and the reference Theora/Vorbis encoder, made at test time with
// their command-line tools. Our clip generator writes through the same
// libraries that read its files back, so it cannot show where another
// writer's files differ.
//
// Every clip is one second of videotestsrc/audiotestsrc at 176x144 and
// 44.1 kHz stereo, deterministic and small.
#pragma once

#include "tests/support/test_support.h"

#include <string>
#include <vector>

namespace testsupport {

enum class TForeignClip {
  fcOggTheoraVorbis,    // theoraenc + vorbisenc + oggmux
  fcOggReference,       // theora_encoder_example (libtheora, libvorbis) from y4m and wav
  fcMpeg1SystemStream,  // mpeg2enc (MPEG-1) + twolame MP2 + mplex
  fcMpeg2ProgramStream, // mpeg2enc (MPEG-2) + twolame MP2 + mpegpsmux
  fcMpeg1VideoOnly,     // mpeg2enc (MPEG-1) elementary stream, no container
  fcAviMjpegPcm,        // jpegenc + raw PCM + avimux, as cameras write
  fcMovH264Aac,         // x264enc (B-frames) + voaacenc + qtmux
  fcMkvVp8Vorbis,       // vp8enc + vorbisenc + matroskamux
  fcFlvH264Mp3,         // x264enc + lamemp3enc + flvmux
  // A phone's clip: H.264 at 90000/2999 frames per second in 1/90000 time
  // bases, tagged BT.709 limited range, AAC, qtmux.
  fcPhoneMp4,
};

struct TForeignClipKind {
  TForeignClip Kind;
  const char* Name;     // for test names
  const char* FileName; // with the extension a user would see
  // How long each stream lasts as written (0: the clip has no such stream).
  double VideoSeconds, AudioSeconds;
};

const std::vector<TForeignClipKind>& ForeignClipKinds();
const TForeignClipKind& ForeignClipKindOf(TForeignClip kind);

// Writes the clip into `dir` and returns its path; throws std::runtime_error
// with the tool's output when the tool fails.
std::string MakeForeignClip(const TTempDir& dir, TForeignClip kind);

// One second of H.264 coded from 4:4:4 pictures (High 4:4:4 Predictive, as
// screen recorders write it) + AAC in MP4, 176x144, written by x264enc,
// voaacenc and mp4mux as `fileName` in `dir`. Few players decode that
// profile (GStreamer's usual decoders do not).
std::string MakeFullColourH264Clip(const TTempDir& dir, const std::string& fileName);

} // namespace testsupport
