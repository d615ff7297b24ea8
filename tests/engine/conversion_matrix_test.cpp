// Every output the product offers, converted for real from generated clips
// and read back: container, streams, codecs, sizes, rates, duration, and
// that every packet decodes.
#include "tests/engine/transcode_fixture.h"
#include "tests/support/gstreamer_check.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

namespace {

// Picks which of the three generated inputs a run converts. Its value also indexes
// TInputClips::Probed, so the order Small, Hd, Mpeg2 has to stay in step with that array of three.
enum class TSource { Small, Hd, Mpeg2 };

// One output setting and what a probe of the written file must report. Lines holds
// newline-separated settings handed to CreateOutput as they stand.
struct TConversionCase {
  const char* Name;
  const char* OutputFile;
  const char* Lines;
  const char* Format;     // the demuxer's name for the written file
  const char* VideoCodec; // "" for none
  // A zero here makes the check compare against the input's probed size instead, so the same case
  // works from both the 720p and the 352x288 input.
  int Width, Height;      // 0: the input's
  // When the codec name is empty, the test expects no audio stream, and SampleRate and Channels
  // are never read.
  const char* AudioCodec; // "" for none
  int SampleRate, Channels;
};

// A case and the input it converts: every video output from both the 720p
// H.264 + AAC clip and the MPEG-2 + MP2 one, the audio-only outputs from the
// small clip.
struct TConversionRun {
  TConversionCase Case;
  TSource Source;
};

// GoogleTest uses this to print the parameter in failure messages, so a failing run shows its case
// name rather than raw bytes.
void PrintTo(const TConversionRun& r, std::ostream* os) {
  *os << r.Case.Name;
}

// The inputs, made once for the whole table.
class TInputClips {
public:
  // Each clip starts as a copy of the small spec and keeps its other settings, audio among them.
  // The HD clip changes only its size and shortens to 0.6 seconds. The MPEG-2 clip changes its
  // container to "mpeg" and its size to 352x288.
  TInputClips() {
    clipgen::TClipSpec small = testsupport::SmallClip("mp4");
    Small = testsupport::MakeClip(Dir, "small.mp4", small);
    clipgen::TClipSpec hd = small;
    hd.Width = 1280;
    hd.Height = 720;
    hd.DurationSeconds = 0.6;
    Hd = testsupport::MakeClip(Dir, "hd.mp4", hd);
    clipgen::TClipSpec mpeg2 = small;
    mpeg2.Container = "mpeg";
    mpeg2.Width = 352;
    mpeg2.Height = 288;
    Mpeg2 = testsupport::MakeClip(Dir, "mpeg2.mpg", mpeg2);
    // Every clip is probed once here, so each test can look up the input's sizes and durations
    // without probing again. The loop must come after all three paths are set.
    for (TSource source : {TSource::Small, TSource::Hd, TSource::Mpeg2})
      Probed[static_cast<int>(source)] = testsupport::ProbeMedia(Path(source));
  }
  // Any value that is neither Small nor Hd falls through to Mpeg2.
  const std::string& Path(TSource source) const {
    return source == TSource::Small ? Small : source == TSource::Hd ? Hd : Mpeg2;
  }
  // How long the input's stream of `type` decodes (an AAC input, for one,
  // decodes to whole frames of 1024 samples).
  double Seconds(TSource source, AVMediaType type) const {
    // First(type) is dereferenced unchecked, so callers ask only for a stream type the input has.
    // WritesAFileThatPlaysBack asks only for types the case expects in the output.
    return Info(source).First(type)->DurationSeconds;
  }
  const testsupport::TMediaInfo& Info(TSource source) const {
    return Probed[static_cast<int>(source)];
  }

private:
  // The clips live in this folder, so they last until TearDownTestSuite resets Inputs.
  testsupport::TTempDir Dir;
  std::string Small, Hd, Mpeg2;
  testsupport::TMediaInfo Probed[3];
};

class ConversionMatrixTest : public transcodetest::TTranscodeTest,
                             public ::testing::WithParamInterface<TConversionRun> {
protected:
  // This runs once before every instance of the suite. The libraries are loaded before the clips
  // are made and probed, and the static Inputs lets all runs share one set of inputs.
  static void SetUpTestSuite() {
    testsupport::LoadLibrariesOrFail();
    Inputs = std::make_unique<TInputClips>();
  }
  static void TearDownTestSuite() { Inputs.reset(); }
  static std::unique_ptr<TInputClips> Inputs;
};

std::unique_ptr<TInputClips> ConversionMatrixTest::Inputs;

TEST_P(ConversionMatrixTest, WritesAFileThatPlaysBack) {
  const TConversionCase& c = GetParam().Case;
  const TSource source = GetParam().Source;
  const std::string output = Dir.File(c.OutputFile);
  OpenInput(Inputs->Path(source));
  CreateOutput(output, c.Lines);
  // Run returns an empty string on success. The ASSERTs stop the test before probing a file that
  // was never finished.
  ASSERT_EQ(Run(), "");
  ASSERT_TRUE(Session.FinishedOk);

  const testsupport::TMediaInfo info = testsupport::ProbeMedia(output);
  EXPECT_EQ(info.Format, c.Format);
  // An empty codec name means "no stream of this kind". The counts are checked with ASSERT, so the
  // First dereferences below are never reached when the stream is missing.
  const bool video = *c.VideoCodec != 0, audio = *c.AudioCodec != 0;
  ASSERT_EQ(info.CountOf(AVMEDIA_TYPE_VIDEO), video ? 1 : 0);
  ASSERT_EQ(info.CountOf(AVMEDIA_TYPE_AUDIO), audio ? 1 : 0);
  if (video) {
    const testsupport::TStreamInfo& v = *info.First(AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(v.Codec, c.VideoCodec);
    const testsupport::TStreamInfo& in = *Inputs->Info(source).First(AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(v.Width, c.Width ? c.Width : in.Width);
    EXPECT_EQ(v.Height, c.Height ? c.Height : in.Height);
    EXPECT_GT(v.DecodedFrames, 0);
    EXPECT_EQ(v.DecodeErrors, 0);
    // The video may differ from the input's decoded length by up to 0.085 seconds.
    EXPECT_NEAR(v.DurationSeconds, Inputs->Seconds(source, AVMEDIA_TYPE_VIDEO), 0.085)
        << "video duration";
  }
  if (audio) {
    const testsupport::TStreamInfo& a = *info.First(AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(a.Codec, c.AudioCodec);
    EXPECT_EQ(a.SampleRate, c.SampleRate);
    EXPECT_EQ(a.Channels, c.Channels);
    EXPECT_GT(a.DecodedFrames, 0);
    EXPECT_EQ(a.DecodeErrors, 0);
    // Raw samples come out exact; coded audio carries the encoder's priming
    // and the padding of its last frame, which most containers keep.
    const double tolerance = a.Codec.rfind("pcm_", 0) == 0 ? 0.005 : 0.12;
    EXPECT_NEAR(a.DurationSeconds, Inputs->Seconds(source, AVMEDIA_TYPE_AUDIO), tolerance)
        << "audio duration";
  }
  // A second opinion from GStreamer's own demuxers and decoders (it has no
  // reader for SWF; streams it has no decoder for are only demuxed).
  if (std::string_view(c.Format) == "swf")
    return;
  // The tolerance is measured against the longest expected stream. For example, video of 0.6 s and
  // audio of 0.62 s give 0.62. GStreamer also gets the stream count and a tolerance of 0.15 s.
  double seconds = 0;
  for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO})
    if (type == AVMEDIA_TYPE_VIDEO ? video : audio)
      seconds = std::max(seconds, Inputs->Seconds(source, type));
  const std::string verdict =
      testsupport::GStreamerVerdict(output, (video ? 1 : 0) + (audio ? 1 : 0), seconds, 0.15);
  // An empty verdict is a pass; any other text is printed as the failure.
  EXPECT_TRUE(verdict.empty()) << verdict;
}

constexpr const char kMpegPs[] = "mpeg";
// The MP4, MOV, 3GP and PSP outputs are all read by this one demuxer, so they all report the same
// format name.
constexpr const char kMp4[] = "mov,mp4,m4a,3gp,3g2,mj2";

const TConversionCase kCases[] = {
    {"AviMpeg4Mp3", "clip.avi", "vcodec=mpeg4\nacodec=libmp3lame\nb=1500k", "avi", "mpeg4", 0, 0,
     "mp3", 44100, 2},
    {"AviXvid", "xvid.avi", "vcodec=libxvid\nacodec=libmp3lame", "avi", "mpeg4", 0, 0, "mp3", 44100,
     2},
    {"Mp4H264Aac", "clip.mp4", "vcodec=libx264\nacodec=aac", kMp4, "h264", 0, 0, "aac", 44100, 2},
    {"MovMpeg4Aac", "clip.mov", "vcodec=mpeg4\nacodec=aac", kMp4, "mpeg4", 0, 0, "aac", 44100, 2},
    {"WmvWmv2Wma2", "clip.wmv", "f=asf\nvcodec=wmv2\nacodec=wmav2", "asf", "wmv2", 0, 0, "wmav2",
     44100, 2},
    // RealVideo 1 takes only sizes in whole macroblocks.
    {"RmRealVideo1Ac3", "clip.rm", "vcodec=rv10\ns=352x288\nacodec=ac3", "rm", "rv10", 352, 288,
     "ac3", 44100, 2},
    {"RmRealVideo2Ac3", "clip20.rm", "vcodec=rv20\nacodec=ac3", "rm", "rv20", 0, 0, "ac3", 44100,
     2},
    {"SwfFlv1Mp3", "clip.swf", "vcodec=flv\nacodec=libmp3lame\nar=22050", "swf", "flv1", 0, 0,
     "mp3", 22050, 2},
    {"FlvFlv1Mp3", "clip.flv", "vcodec=flv\nacodec=libmp3lame\nar=22050", "flv", "flv1", 0, 0,
     "mp3", 22050, 2},
    {"MpegMpeg1Mp2", "clip.mpg", "vcodec=mpeg1video\nacodec=mp2", kMpegPs, "mpeg1video", 0, 0,
     "mp2", 44100, 2},
    {"MkvH264Vorbis", "clip.mkv", "vcodec=libx264\nacodec=libvorbis", "matroska,webm", "h264", 0, 0,
     "vorbis", 44100, 2},
    {"OggTheoraFlac", "clip.ogg", "vcodec=libtheora\nacodec=flac", "ogg", "theora", 0, 0, "flac",
     44100, 2},
    {"ThreeGpH263AmrNb", "clip.3gp",
     "vcodec=h263\ns=128x96\nacodec=libopencore_amrnb\nar=8000\nac=1\nab=12200", kMp4, "h263", 128,
     96, "amr_nb", 8000, 1},
    {"PspMpeg4Aac", "clip.psp.mp4",
     "f=psp\nvcodec=mpeg4\ns=320x240\nr=15000/1001\nacodec=aac\nar=24000", kMp4, "mpeg4", 320, 240,
     "aac", 24000, 2},
    {"VcdTarget", "vcd.mpg", "target=vcd", kMpegPs, "mpeg1video", 352, 288, "mp2", 44100, 2},
    {"SvcdTarget", "svcd.mpg", "target=svcd", kMpegPs, "mpeg2video", 480, 576, "mp2", 44100, 2},
    {"DvdTarget", "dvd.mpg", "target=dvd", kMpegPs, "mpeg2video", 720, 576, "ac3", 48000, 2},
    {"M1vElementary", "clip.m1v", "vcodec=mpeg1video\nan", "mpegvideo", "mpeg1video", 0, 0, "", 0,
     0},
    {"M2vElementary", "clip.m2v", "vcodec=mpeg2video\nan", "mpegvideo", "mpeg2video", 0, 0, "", 0,
     0},
    {"AacAdts", "clip.aac", "vn\nacodec=aac", "aac", "", 0, 0, "aac", 44100, 2},
    {"Ac3", "clip.ac3", "vn\nacodec=ac3", "ac3", "", 0, 0, "ac3", 44100, 2},
    {"Mp2", "clip.mp2", "vn\nacodec=mp2", "mp3", "", 0, 0, "mp2", 44100, 2},
    {"Mp3", "clip.mp3", "vn\nacodec=libmp3lame", "mp3", "", 0, 0, "mp3", 44100, 2},
    {"Wav", "clip.wav", "vn\nacodec=pcm_s16le", "wav", "", 0, 0, "pcm_s16le", 44100, 2},
    {"WavResampledToMono", "mono.wav", "vn\nacodec=pcm_s16le\nar=22050\nac=1", "wav", "", 0, 0,
     "pcm_s16le", 22050, 1},
    {"Mp3At22050", "clip22.mp3", "vn\nacodec=libmp3lame\nar=22050", "mp3", "", 0, 0, "mp3", 22050,
     2},
    {"Wma", "clip.wma", "vn\nf=asf\nacodec=wmav2", "asf", "", 0, 0, "wmav2", 44100, 2},
};

// Each video case runs twice, from the HD and from the MPEG-2 clip; each audio-only case runs
// once, from the small clip. With 19 video and 8 audio cases, that makes 46 runs.
std::vector<TConversionRun> Runs() {
  std::vector<TConversionRun> runs;
  for (const TConversionCase& c : kCases) {
    if (*c.VideoCodec) {
      runs.push_back({c, TSource::Hd});
      runs.push_back({c, TSource::Mpeg2});
    } else {
      runs.push_back({c, TSource::Small});
    }
  }
  return runs;
}

// GoogleTest needs unique names. The suffix tells apart the two runs of each video case, and
// audio-only cases run only once, so they need none.
INSTANTIATE_TEST_SUITE_P(Outputs, ConversionMatrixTest, ::testing::ValuesIn(Runs()),
                         [](const auto& info) {
                           const TSource source = info.param.Source;
                           return std::string(info.param.Case.Name) +
                                  (source == TSource::Hd      ? "From720p"
                                   : source == TSource::Mpeg2 ? "FromMpeg2"
                                                              : "");
                         });

} // namespace
