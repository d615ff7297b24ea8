/*
 * Writes short test clips with outside tools, mostly gst-launch-1.0 pipelines and for one kind a
 * reference Theora encoder, each into a temporary directory under the file name its kind lists.
 * The kind table pairs each clip with its name, file name and the video and audio lengths it
 * should have. MakeForeignClip builds a kind's pipeline, runs it under a 120 second timeout and
 * checks through ProbeMedia that its streams last as listed, writing the clip again up to five
 * times. MakeFullColourH264Clip is a one-run variant whose video keeps full-resolution colour.
 */
#include "tests/support/foreign_clips.h"

#include "tests/support/gstreamer_check.h"
#include "tests/support/media_probe.h"

#include <cmath>

#include <stdexcept>

namespace testsupport {

namespace {

// 25 buffers at 25 frames a second make one second of video, which the kind table's 1.0 video
// lengths expect.
constexpr const char kVideo[] = "videotestsrc num-buffers=25 ! "
                                "video/x-raw,format=I420,width=176,height=144,framerate=25/1";
// 25 buffers of 1764 samples: exactly one second.
constexpr const char kAudio[] = "audiotestsrc num-buffers=25 samplesperbuffer=1764 ! "
                                "audio/x-raw,rate=44100,channels=2";
// One thread each, so the clips are the same bytes every time.
constexpr const char kX264[] = "x264enc speed-preset=superfast threads=1 key-int-max=12";

// The columns are kind, name, file name, video seconds and audio seconds; 0 means the clip has no
// such stream and its length goes unchecked. The phone clip's video is 25 frames of 2999/90000 s
// each, about 0.833 s.
const std::vector<TForeignClipKind> kKinds = {
    {TForeignClip::fcOggTheoraVorbis, "OggTheoraVorbis", "gst.ogg", 1.0, 1.0},
    {TForeignClip::fcOggReference, "OggReferenceEncoder", "reference.ogv", 1.0, 1.0},
    {TForeignClip::fcMpeg1SystemStream, "Mpeg1SystemStream", "mplex.mpg", 1.0, 1.0},
    {TForeignClip::fcMpeg2ProgramStream, "Mpeg2ProgramStream", "psmux.mpg", 1.0, 1.0},
    {TForeignClip::fcMpeg1VideoOnly, "Mpeg1VideoOnly", "video.mpg", 1.0, 0},
    {TForeignClip::fcAviMjpegPcm, "AviMjpegPcm", "camera.avi", 1.0, 1.0},
    {TForeignClip::fcMovH264Aac, "MovH264Aac", "qtmux.mov", 1.0, 1.0},
    {TForeignClip::fcMkvVp8Vorbis, "MkvVp8Vorbis", "gst.mkv", 1.0, 1.0},
    {TForeignClip::fcFlvH264Mp3, "FlvH264Mp3", "gst.flv", 1.0, 1.0},
    {TForeignClip::fcPhoneMp4, "PhoneMp4", "phone.mp4", 25 * 2999 / 90000.0, 1.0},
};

// The pipeline that writes `kind` into `out`: video into the muxer named m,
// audio into m. as a second branch.
std::string Pipeline(TForeignClip kind, const std::string& out) {
  const std::string sink = " ! filesink location=" + ShellQuoted(out);
  const std::string video = kVideo;
  const std::string audio = kAudio;
  // fcOggReference has no pipeline: MakeForeignClip handles it before Pipeline is called, so
  // reaching it here throws logic_error.
  switch (kind) {
  case TForeignClip::fcOggTheoraVorbis:
    return video + " ! theoraenc ! oggmux name=m" + sink + " " + audio + " ! vorbisenc ! m.";
  case TForeignClip::fcMpeg1SystemStream:
    return video + " ! mpeg2enc format=0 bitrate=300 ! mplex format=0 name=m" + sink + " " + audio +
           " ! twolamemp2enc bitrate=128 ! m.";
  case TForeignClip::fcMpeg2ProgramStream:
    return video + " ! mpeg2enc format=3 bitrate=300 ! mpegvideoparse ! mpegpsmux name=m" + sink +
           " " + audio + " ! twolamemp2enc bitrate=128 ! mpegaudioparse ! m.";
  case TForeignClip::fcMpeg1VideoOnly:
    return video + " ! mpeg2enc format=0 bitrate=300" + sink;
  case TForeignClip::fcAviMjpegPcm:
    return video + " ! jpegenc ! avimux name=m" + sink + " " + audio + ",format=S16LE ! m.";
  case TForeignClip::fcMovH264Aac:
    return video + " ! " + kX264 + " bframes=2 ! qtmux name=m" + sink + " " + audio +
           " ! voaacenc ! m.";
  case TForeignClip::fcMkvVp8Vorbis:
    return video + " ! vp8enc deadline=1 threads=1 ! matroskamux name=m" + sink + " " + audio +
           " ! vorbisenc ! m.";
  case TForeignClip::fcFlvH264Mp3:
    return video + " ! " + kX264 + " ! flvmux name=m" + sink + " " + audio +
           " ! lamemp3enc ! mpegaudioparse ! m.";
  case TForeignClip::fcPhoneMp4:
    // The frame rate 90000/2999 with a 90000 track timescale gives each frame a duration of 2999
    // ticks.
    return "videotestsrc num-buffers=25 ! video/x-raw,format=I420,width=176,height=144,"
           "framerate=90000/2999,colorimetry=bt709 ! " +
           std::string(kX264) + " bframes=2 ! qtmux trak-timescale=90000 name=m" + sink + " " +
           audio + " ! voaacenc ! m.";
  case TForeignClip::fcOggReference:
    break;
  }
  throw std::logic_error("no pipeline for this clip");
}

void Run(const std::string& command, const std::string& out) {
  const TCommandResult result = RunCommand("timeout 120 " + command);
  // A non-zero exit, including the one timeout gives when it stops the command, becomes a
  // runtime_error carrying the tool's output.
  if (result.ExitCode != 0)
    throw std::runtime_error("Could not write '" + out + "': " + result.Output);
}

// Whether every stream the clip should have is there and lasts as written.
bool LastsAsWritten(const std::string& path, const TForeignClipKind& kind) {
  try {
    const TMediaInfo info = ProbeMedia(path);
    for (const auto& [type, seconds] : {std::pair{AVMEDIA_TYPE_VIDEO, kind.VideoSeconds},
                                        std::pair{AVMEDIA_TYPE_AUDIO, kind.AudioSeconds}}) {
      const TStreamInfo* stream = info.First(type);
      // A stream with 0 expected seconds is skipped whether present or not; any other must exist
      // and lie within 0.1 s of its listed length.
      if (seconds > 0 && (!stream || std::abs(stream->DurationSeconds - seconds) > 0.1))
        return false;
    }
    return true;
  } catch (const std::runtime_error&) {
    // A file ProbeMedia cannot read counts as short, so it is written again instead of failing at
    // once.
    return false;
  }
}

} // namespace

std::string MakeFullColourH264Clip(const TTempDir& dir, const std::string& fileName) {
  const std::string out = dir.File(fileName);
  std::string video = kVideo;
  // 11 is the length of 'format=I420', so the whole field is swapped for Y444.
  video.replace(video.find("format=I420"), 11, "format=Y444");
  Run("gst-launch-1.0 -q " + video + " ! " + kX264 + " ! mp4mux name=m ! filesink location=" +
          ShellQuoted(out) + " " + kAudio + " ! voaacenc ! m.",
      out);
  return out;
}

const std::vector<TForeignClipKind>& ForeignClipKinds() {
  return kKinds;
}

const TForeignClipKind& ForeignClipKindOf(TForeignClip kind) {
  // A linear search of the table; a kind not listed throws logic_error.
  for (const TForeignClipKind& k : kKinds)
    if (k.Kind == kind)
      return k;
  throw std::logic_error("unknown foreign clip");
}

std::string MakeForeignClip(const TTempDir& dir, TForeignClip kind) {
  const std::string out = dir.File(ForeignClipKindOf(kind).FileName);
  if (kind == TForeignClip::fcOggReference) {
    // The reference encoder reads raw pictures and sound from files.
    const std::string pictures = dir.File("reference-source.y4m");
    const std::string sound = dir.File("reference-source.wav");
    // Each step throws if its tool fails, and this path is run once with no retry.
    Run("gst-launch-1.0 -q " + std::string(kVideo) +
            " ! y4menc ! filesink location=" + ShellQuoted(pictures),
        pictures);
    Run("gst-launch-1.0 -q " + std::string(kAudio) +
            ",format=S16LE ! wavenc ! filesink location=" + ShellQuoted(sound),
        sound);
    Run("theora_encoder_example -o " + ShellQuoted(out) + " " + ShellQuoted(pictures) + " " +
            ShellQuoted(sound),
        out);
    return out;
  }
  // GStreamer's mplex element now and then ends the file early (one stream
  // cut short, or nothing written at all) when its inputs reach their end
  // close together; a clip that came out short is written again.
  const TForeignClipKind& expected = ForeignClipKindOf(kind);
  // Each attempt writes over the same file; the loop ends when a run exits cleanly and the clip
  // lasts as listed, and the fifth failure throws with the last run's output.
  for (int attempt = 1;; ++attempt) {
    const TCommandResult result = RunCommand("timeout 120 gst-launch-1.0 -q " + Pipeline(kind, out));
    if (result.ExitCode == 0 && LastsAsWritten(out, expected))
      return out;
    if (attempt == 5)
      throw std::runtime_error("Could not write '" + out + "' as a clip of its full length: " +
                               result.Output);
  }
}

} // namespace testsupport
