// Every format of the catalogue converts a real clip through the road a job
// takes: the option model builds the output options and the file name, the
// converter applies them and runs the task, and the output is read back
// and decoded to the end, and GStreamer reads it the same way.
#include "converter/av_converter.h"
#include "platform/event_loop.h"
#include "profiles/option_model.h"
#include "tests/support/foreign_clips.h"
#include "tests/support/gst_discoverer.h"
#include "tests/support/gstreamer_check.h"
#include "tests/support/media_probe.h"
#include "tests/support/test_support.h"
#include "tools/clipgen/fault_injection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using converter::TLogLevel;

constexpr int kInputWidth = 160, kInputHeight = 120;
// An audio encoder's priming and its part-filled last frame lengthen the
// sound a little: MP3 at 22050 Hz by about 0.1 s.
constexpr double kAudioTolerance = 0.11;

// The sources a format is given; some formats take only some of what
// sources have (sample rates, frame rates).
enum class TSource {
  soPlain,        // stereo 44.1 kHz, 25 fps
  soSound48kHz,   // stereo 48 kHz, which Flash does not carry
  soTwelveFrames, // 12 fps, which MPEG-1 does not carry
  soElevenFrames, // eleven pictures at 12 fps: the end of a short stream
  // Theora + Vorbis 48 kHz in Ogg, nine empty packets after each Vorbis
  // packet, as some muxers write them (trip.ogg)
  soPaddedVorbis,
  // H.264 coded from 4:4:4 pictures, 176x144, as screen recorders write it
  // (GStreamer's x264enc)
  soFullColourH264,
};

// An H.264 + AAC clip of whole seconds, 160x120, named trip.mp4 (each
// length and source made once).
const std::string& InputClip(int seconds, TSource source) {
  static testsupport::TTempDir dir;
  static std::map<std::pair<int, TSource>, std::string> clips;
  const auto key = std::pair{seconds, source};
  if (!clips.contains(key) && source == TSource::soFullColourH264) {
    std::filesystem::create_directory(dir.File("full-colour"));
    clips[key] = testsupport::MakeFullColourH264Clip(dir, "full-colour/trip.mp4");
  } else if (!clips.contains(key)) {
    const bool padded = source == TSource::soPaddedVorbis;
    clipgen::TClipSpec spec = testsupport::SmallClip(padded ? "ogg" : "mp4");
    spec.DurationSeconds = seconds;
    if (source == TSource::soSound48kHz || padded)
      spec.SampleRate = 48000;
    if (source == TSource::soTwelveFrames || source == TSource::soElevenFrames)
      spec.FrameRate = {12, 1};
    if (source == TSource::soElevenFrames)
      spec.DurationSeconds = 11.0 / 12;
    const std::string folder =
        dir.File(std::to_string(seconds) + "-" + std::to_string(static_cast<int>(source)));
    std::filesystem::create_directory(folder);
    if (padded) {
      clipgen::WriteClip(folder + "/source.ogg", spec);
      clipgen::PadOggVorbisPackets(folder + "/source.ogg", folder + "/trip.ogg", 9);
      clips[key] = folder + "/trip.ogg";
    } else {
      clipgen::WriteClip(folder + "/trip.mp4", spec);
      clips[key] = folder + "/trip.mp4";
    }
  }
  return clips[key];
}

struct TVideo {
  std::string_view Codec; // empty: the output has no video
  int Width = kInputWidth, Height = kInputHeight;
  AVRational FrameRate{25, 1};
};

struct TAudio {
  std::string_view Codec; // empty: the output has no audio
  int SampleRate = 0, Channels = 0;
};

struct TWindow {
  int Start, End; // seconds
};

struct TFormatCase {
  const char* TestName;
  std::string_view Format; // as the window or the command line selects it
  std::string_view Suffix;
  std::string_view Container; // the demuxer that reads the file back
  TVideo Video;
  TAudio Audio;
  std::string_view IpodItem = {};
  std::optional<TWindow> Window = {};
  int InputSeconds = 1;
  double Seconds = 1; // the output's length
  TSource Source = TSource::soPlain;
  int Frames = 0; // pictures the output holds; 0: not counted
};

void PrintTo(const TFormatCase& c, std::ostream* os) {
  *os << "format '" << c.Format << "' from source " << static_cast<int>(c.Source);
}

class FormatConversion : public ::testing::TestWithParam<TFormatCase> {
protected:
  void SetUp() override {
    testsupport::LoadLibrariesOrFail();
    ASSERT_TRUE(Converter.LoadLibraries("", true)) << Converter.LastError();
    Converter.SetOnLog([this](int, TLogLevel level, std::string msg) {
      if (level == TLogLevel::llError)
        Errors += msg;
    });
    Converter.SetOnTerminate([this](int index, bool finished) {
      if (index >= 0)
        TaskFinished = finished;
      else
        RunClosed = true;
    });
  }

  // Converts the input clip as one task built by the model; the output's name.
  std::string Convert(profiles::TOptionModel& model, int inputSeconds, TSource source) {
    const int index = Converter.AddTask(InputClip(inputSeconds, source));
    EXPECT_GE(index, 0) << Converter.LastError();
    model.SetSource(Converter.TaskSource(index));
    const converter::TOutputOptions options = model.BuildOutputOptions(model.FormatName());
    EXPECT_TRUE(Converter.SetTaskOutput(index, options.FileName, options)) << Converter.LastError();
    Converter.Start(0);
    EXPECT_TRUE(Loop.RunUntil([&] { return RunClosed; }, 120s));
    EXPECT_TRUE(TaskFinished) << Errors;
    return options.FileName;
  }

  platform::TEventLoop Loop;
  testsupport::TTempDir Out;
  std::string Errors; // the run's error lines
  bool TaskFinished = false, RunClosed = false;
  converter::TAVConverter Converter{Loop};
};

// The stream decodes without an error and plays as long as it should: to
// within `tolerance` seconds. What lies before time 0 is not played: a job
// that starts later in its input begins at the key frame before that point,
// and that lead-in gets negative times.
void ExpectWholeAndDecoded(const testsupport::TStreamInfo& stream, double seconds,
                           double tolerance) {
  SCOPED_TRACE(stream.Codec);
  EXPECT_GT(stream.DecodedFrames, 0);
  EXPECT_EQ(stream.DecodeErrors, 0);
  const double end = stream.StartSeconds + stream.DurationSeconds;
  EXPECT_NEAR(end - std::max(stream.StartSeconds, 0.0), seconds, tolerance);
}

// A second opinion from GStreamer's own demuxers and decoders: the same
// streams, sizes, rates and length, and every stream it has a decoder for
// decoded to the end. Its known limits: no reader for SWF (nothing to
// check), and, on its own, no decoder for the Windows Media codecs, MPEG-4
// Part 2, H.263, Sorenson and RealVideo (those streams are only demuxed);
// the discoverer describes no stream of a Windows Media file.
void ExpectSameToGStreamer(const std::string& output, const TFormatCase& c) {
  if (c.Format == "swf")
    return;
  const int streams = (c.Video.Codec.empty() ? 0 : 1) + (c.Audio.Codec.empty() ? 0 : 1);
  const std::string verdict =
      testsupport::GStreamerVerdict(output, streams, c.Seconds, kAudioTolerance);
  EXPECT_TRUE(verdict.empty()) << verdict;
  if (c.Format == "wmv" || c.Format == "wma")
    return;
  const testsupport::TDiscoveredMedia media = testsupport::DiscoverWithGStreamer(output);
  ASSERT_TRUE(media.Read) << media.Report;
  EXPECT_EQ(media.CountOf(true), c.Video.Codec.empty() ? 0 : 1) << media.Report;
  EXPECT_EQ(media.CountOf(false), c.Audio.Codec.empty() ? 0 : 1) << media.Report;
  for (const testsupport::TDiscoveredStream& stream : media.Streams) {
    if (stream.Video) {
      EXPECT_EQ(stream.Width, c.Video.Width);
      EXPECT_EQ(stream.Height, c.Video.Height);
    } else {
      EXPECT_EQ(stream.SampleRate, c.Audio.SampleRate);
      EXPECT_EQ(stream.Channels, c.Audio.Channels);
    }
  }
  EXPECT_NEAR(media.DurationSeconds, c.Seconds, kAudioTolerance) << media.Report;
}

TEST_P(FormatConversion, ConvertsAndDecodesToTheEnd) {
  const TFormatCase& c = GetParam();
  profiles::TOptionModel model;
  model.ChooseOutputFolder(Out.Path().string());
  if (!c.IpodItem.empty()) {
    ASSERT_EQ(model.SelectItem("ipodoptionitem", c.IpodItem), "");
  }
  if (c.Window) {
    model.SetDurationChecked(true);
    ASSERT_TRUE(model.SetStartTimeText(std::to_string(c.Window->Start)));
    ASSERT_TRUE(model.SetEndTimeText(std::to_string(c.Window->End)));
  }
  model.SelectFormat(c.Format);

  const std::string output = Convert(model, c.InputSeconds, c.Source);
  EXPECT_EQ(output, Out.File("trip(new)" + std::string(c.Suffix)));
  const testsupport::TMediaInfo media = testsupport::ProbeMedia(output);
  EXPECT_EQ(media.Format, c.Container);
  // A DVD also carries its navigation packets, as a data stream.
  EXPECT_EQ(media.CountOf(AVMEDIA_TYPE_VIDEO), c.Video.Codec.empty() ? 0 : 1);
  EXPECT_EQ(media.CountOf(AVMEDIA_TYPE_AUDIO), c.Audio.Codec.empty() ? 0 : 1);
  EXPECT_EQ(media.CountOf(AVMEDIA_TYPE_SUBTITLE), 0);

  if (const testsupport::TStreamInfo* video = media.First(AVMEDIA_TYPE_VIDEO)) {
    EXPECT_EQ(video->Codec, c.Video.Codec);
    // What players and devices decode, whatever the source's sampling.
    EXPECT_EQ(video->PixelFormat, "yuv420p");
    EXPECT_EQ(video->Width, c.Video.Width);
    EXPECT_EQ(video->Height, c.Video.Height);
    EXPECT_EQ(av_cmp_q(video->FrameRate, c.Video.FrameRate), 0)
        << video->FrameRate.num << "/" << video->FrameRate.den;
    const double twoFrames = 2 * av_q2d(av_inv_q(c.Video.FrameRate));
    ExpectWholeAndDecoded(*video, c.Seconds, twoFrames + 1e-6);
    if (c.Frames > 0) {
      EXPECT_EQ(video->DecodedFrames, c.Frames);
    }
  }
  if (const testsupport::TStreamInfo* audio = media.First(AVMEDIA_TYPE_AUDIO)) {
    EXPECT_EQ(audio->Codec, c.Audio.Codec);
    EXPECT_EQ(audio->SampleRate, c.Audio.SampleRate);
    EXPECT_EQ(audio->Channels, c.Audio.Channels);
    ExpectWholeAndDecoded(*audio, c.Seconds, kAudioTolerance);
  }
  ExpectSameToGStreamer(output, c);
}

constexpr AVRational kPspRate{15000, 1001};
constexpr AVRational kFilmRate{24000, 1001};
constexpr std::string_view kIsoMedia = "mov,mp4,m4a,3gp,3g2,mj2"; // MP4, MOV, 3GP, PSP, iPod

// clang-format off
const TFormatCase kFormats[] = {
    {"Vcd", "vcd", "_vcd_auto.mpg", "mpeg", {"mpeg1video", 352, 288}, {"mp2", 44100, 2}},
    {"Svcd", "svcd", "_svcd_auto.mpg", "mpeg", {"mpeg2video", 480, 576}, {"mp2", 44100, 2}},
    {"Dvd", "dvd", "_dvd_auto.mpg", "mpeg", {"mpeg2video", 720, 576}, {"ac3", 48000, 2}},
    {"Other", "", "__auto.mpg", "mpeg", {"mpeg2video", 720, 576}, {"ac3", 48000, 2}},
    {"ThreeGp", "3gp", ".3gp", kIsoMedia, {"h263", 128, 96}, {"amr_nb", 8000, 1}},
    {"Avi", "avi", ".avi", "avi", {"mpeg4"}, {"mp3", 22050, 1}},
    {"Flv", "flv", ".flv", "flv", {"flv1"}, {"mp3", 22050, 2}},
    {"Ipod", "ipod", ".ipod.mp4", kIsoMedia, {"mpeg4", 320, 240}, {"aac", 44100, 2},
     "MP3G4 QVGA/192kbps"},
    {"Mkv", "mkv", ".mkv", "matroska,webm", {"h264"}, {"vorbis", 44100, 2}},
    {"Mov", "mov", ".mov", kIsoMedia, {"h264"}, {"aac", 44100, 2}},
    {"Mp4", "mp4", ".mp4", kIsoMedia, {"h264"}, {"aac", 44100, 2}},
    {"Ogg", "ogg", ".ogg", "ogg", {"theora"}, {"flac", 44100, 2}},
    {"Psp", "psp", ".psp.mp4", kIsoMedia, {"mpeg4", kInputWidth, kInputHeight, kPspRate},
     {"aac", 24000, 2}},
    // RealVideo 1.0 codes whole macroblocks: the picture is padded, not cut.
    {"Rm10", "rm10", ".rm", "rm", {"rv10", 160, 128}, {"ac3", 44100, 2}},
    {"Rm20", "rm20", ".rm", "rm", {"rv20"}, {"ac3", 44100, 2}},
    {"Swf", "swf", ".swf", "swf", {"flv1"}, {"mp3", 44100, 2}},
    {"Wmv", "wmv", ".wmv", "asf", {"wmv2"}, {"wmav2", 44100, 2}},
    {"M1v", "m1v", ".m1v", "mpegvideo", {"mpeg1video"}, {}},
    {"M2v", "m2v", ".m2v", "mpegvideo", {"mpeg2video"}, {}},
    {"Aac", "aac", ".aac", "aac", {}, {"aac", 44100, 2}},
    {"Ac3", "ac3", ".ac3", "ac3", {}, {"ac3", 44100, 2}},
    {"Mp2", "mp2", ".mp2", "mp3", {}, {"mp2", 44100, 2}},
    {"Mp3", "mp3", ".mp3", "mp3", {}, {"mp3", 44100, 1}},
    {"Wav", "wav", ".wav", "wav", {}, {"pcm_s16le", 44100, 2}},
    {"Wma", "wma", ".wma", "asf", {}, {"wmav2", 44100, 2}},
    {"Mpeg", "mpeg", ".mpeg", "mpeg", {"mpeg1video"}, {"mp2", 44100, 2}},
    {"Mp4DurationWindow", "mp4", ".mp4", kIsoMedia, {"h264"}, {"aac", 44100, 2},
     {}, TWindow{1, 2}, 2, 1}, // the second second of a 2 s clip
    // Sound at a rate Flash lacks is resampled to one it has.
    {"SwfFrom48kHz", "swf", ".swf", "swf", {"flv1"}, {"mp3", 44100, 2}, {}, {}, 1, 1,
     TSource::soSound48kHz},
    // MPEG-1 shows a 12 fps picture at its nearest standard rate.
    {"MpegFrom12Fps", "mpeg", ".mpeg", "mpeg", {"mpeg1video", kInputWidth, kInputHeight,
     kFilmRate}, {"mp2", 44100, 2}, {}, {}, 1, 1, TSource::soTwelveFrames},
    {"M1vFrom12Fps", "m1v", ".m1v", "mpegvideo", {"mpeg1video", kInputWidth, kInputHeight,
     kFilmRate}, {}, {}, {}, 1, 1, TSource::soTwelveFrames},
    // Every picture of a short stream reaches the file.
    {"OggFromElevenPictures", "ogg", ".ogg", "ogg", {"theora", kInputWidth, kInputHeight,
     {12, 1}}, {"flac", 44100, 2}, {}, {}, 1, 11.0 / 12, TSource::soElevenFrames, 11},
    // Sound whose empty packets moved the reader's clock keeps its length
    // and its place beside the picture, copied or encoded.
    {"Mp4FromPaddedVorbis", "mp4", ".mp4", kIsoMedia, {"h264"}, {"aac", 48000, 2}, {}, {}, 2, 2,
     TSource::soPaddedVorbis},
    {"DvdFromPaddedVorbis", "dvd", "_dvd_auto.mpg", "mpeg", {"mpeg2video", 720, 576},
     {"ac3", 48000, 2}, {}, {}, 2, 2, TSource::soPaddedVorbis},
    // Full-colour pictures come out as 4:2:0, the H.264 profile players
    // decode, not as the source's High 4:4:4.
    {"Mp4FromFullColour", "mp4", ".mp4", kIsoMedia, {"h264", 176, 144}, {"aac", 44100, 2}, {},
     {}, 1, 1, TSource::soFullColourH264},
    {"MkvFromFullColour", "mkv", ".mkv", "matroska,webm", {"h264", 176, 144},
     {"vorbis", 44100, 2}, {}, {}, 1, 1, TSource::soFullColourH264},
    {"OggFromFullColour", "ogg", ".ogg", "ogg", {"theora", 176, 144}, {"flac", 44100, 2}, {}, {},
     1, 1, TSource::soFullColourH264},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(EveryFormat, FormatConversion, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return info.param.TestName; });

} // namespace
