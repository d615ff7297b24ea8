// The video path through whole conversions: crop, scale and pad geometry
// with the pad colour read back from a decoded picture, two-pass encoding,
// the per-frame statistics file, and DVB subtitles written twice.
#include "engine/transcode_state.h"
#include "platform/text_format.h"
#include "tests/engine/transcode_fixture.h"
#include "tests/support/first_picture.h"

#include <fstream>
#include <regex>

namespace {

// Adds two helpers to the shared conversion fixture so that one test can run several conversions
// one after another on the same session.
class VideoPathTest : public transcodetest::TTranscodeTest {
protected:
  // Runs one conversion from start to finish. A non-empty text from Run() or an unfinished session
  // fails the test.
  void Convert(const std::string& input, const std::string& output, const std::string& lines) {
    OpenInput(input);
    CreateOutput(output, lines);
    ASSERT_EQ(Run(), "");
    ASSERT_TRUE(Session.FinishedOk);
  }
  // Readies the session for another conversion: Prepare, then quiet logging, then an empty
  // captured log. The tests call it between two Convert calls so the second run does not see the
  // first run's log lines.
  void NextRun() {
    Session.Prepare();
    Session.SetVerbosity(0);
    LogLines.clear();
  }
};

TEST_F(VideoPathTest, CropScaleAndPadPlaceThePictureInsideColouredBorders) {
  const std::string input = Clip("in.mp4", testsupport::SmallClip("mp4")); // 160x120
  const std::string output = Dir.File("out.nut");
  OpenInput(input);
  // 128x104 after the crop, scaled to 96x72, then 16/8 rows and 32/0
  // columns of border: a 128x96 picture.
  CreateOutput(output, "an\nvcodec=rawvideo\npix_fmt=yuv420p\ncroptop=8\ncropbottom=8\n"
                       "cropleft=16\ncropright=16\ns=96x72\npadtop=16\npadbottom=8\n"
                       "padleft=32\npadright=0\npadcolor=255");
  // The pad colour is read once the options are applied. The border check then compares against
  // the per-plane values the session took from padcolor=255, not against a fixed triple.
  const std::array<int, 3> color = Session.PadColor;
  ASSERT_EQ(Run(), "");
  const medialib::TFramePtr picture = testsupport::DecodeFirstPicture(output);
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width, 128);
  ASSERT_EQ(picture->height, 96);
  // Reads one 8-bit sample of a plane at (x, y). Rows are stepped by linesize, which can be wider
  // than the visible picture.
  auto at = [&](int plane, int x, int y) {
    return static_cast<int>(picture->data[plane][y * picture->linesize[plane] + x]);
  };
  // A pixel counts as border only when its luma and both chroma samples match. In yuv420p the
  // chroma planes are half size in each direction, so pixel (33, 17) uses chroma sample (16, 8).
  auto isBorder = [&](int x, int y) {
    return at(0, x, y) == color[0] && at(1, x / 2, y / 2) == color[1] &&
           at(2, x / 2, y / 2) == color[2];
  };
  int inside = 0;
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 128; ++x) {
      // The border follows from the geometry: rows 0 to 15 (padtop 16), rows 88 to 95 (96 - 8) and
      // columns 0 to 31 (padleft 32). padright is 0, so there is no right border.
      const bool border = y < 16 || y >= 88 || x < 32;
      if (border)
        ASSERT_TRUE(isBorder(x, y)) << "border pixel " << x << "," << y;
      else
        inside += !isBorder(x, y);
    }
  // The picture area is 96x72 = 6912 pixels, and more than 6220 of them (90%) must differ from the
  // border colour. This leaves room for a few picture pixels that happen to match it.
  EXPECT_GT(inside, 96 * 72 * 9 / 10); // the picture itself is not border coloured
}

TEST_F(VideoPathTest, TwoPassWritesStatisticsThenHitsTheBitRateBetter) {
  clipgen::TClipSpec spec = testsupport::SmallClip("mp4");
  spec.Width = 320;
  spec.Height = 240;
  spec.DurationSeconds = 2;
  spec.Audio = false;
  const std::string input = Clip("in.mp4", spec);
  const std::string stats = Dir.File("stats");
  // The b=150k option in bits per second, the goal both runs are measured against.
  const double target = 150000;
  const std::string common = "vcodec=mpeg4\nb=150k\npasslogfile=" + stats + "\n";
  // Computes the whole file size in bits over the probed video duration, so container overhead
  // counts too. For example, 37500 bytes over 2 s gives 150000.
  auto bitRate = [&](const std::string& path) {
    const testsupport::TMediaInfo info = testsupport::ProbeMedia(path);
    return std::filesystem::file_size(path) * 8.0 / info.First(AVMEDIA_TYPE_VIDEO)->DurationSeconds;
  };

  // A single-pass baseline at the same rate, with no pass log.
  Convert(input, Dir.File("one.avi"), "vcodec=mpeg4\nb=150k");
  const double onePass = bitRate(Dir.File("one.avi"));
  NextRun();
  Convert(input, Dir.File("pass1.avi"), common + "pass=1");
  // Pass 1 is expected to write its statistics to the passlogfile name followed by -0.log.
  const std::string statsFile = stats + "-0.log";
  ASSERT_TRUE(std::filesystem::exists(statsFile));
  std::ifstream in(statsFile);
  std::string first;
  std::getline(in, first);
  // rfind starting at position 0 can only match at the very start, so this checks that the first
  // line begins with "in:0 ".
  EXPECT_EQ(first.rfind("in:0 ", 0), 0u) << first;
  NextRun();
  Convert(input, Dir.File("pass2.avi"), common + "pass=2");
  const double twoPass = bitRate(Dir.File("pass2.avi"));
  // This is a relative check with no fixed tolerance: pass 2 must land nearer to 150000 than the
  // single pass did.
  EXPECT_LT(std::abs(twoPass - target), std::abs(onePass - target))
      << "one pass " << onePass << ", two passes " << twoPass;
}

TEST_F(VideoPathTest, X264KeepsItsTwoPassStatisticsInThePassLogFile) {
  clipgen::TClipSpec spec = testsupport::SmallClip("mp4");
  spec.Audio = false;
  const std::string input = Clip("in.mp4", spec);
  const std::string stats = Dir.File("x264stats");
  const std::string common = "vcodec=libx264\nb=100k\npasslogfile=" + stats + "\n";
  const std::filesystem::path before = std::filesystem::current_path();
  // Makes the temporary folder the working directory. Any log the encoder writes under its own
  // default name then lands in Dir, where the x264_2pass.log check below looks for it.
  std::filesystem::current_path(Dir.Path()); // where the encoder would drop a file of its own
  Convert(input, Dir.File("pass1.mp4"), common + "pass=1");
  NextRun();
  Convert(input, Dir.File("pass2.mp4"), common + "pass=2");
  // Restores the working directory; the checks that follow use absolute paths built from Dir.
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::exists(stats + "-0.log"));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("x264_2pass.log")));
  EXPECT_EQ(testsupport::ProbeMedia(Dir.File("pass2.mp4")).First(AVMEDIA_TYPE_VIDEO)->DecodeErrors,
            0);
}

TEST_F(VideoPathTest, StatisticsFileHasALinePerEncodedPicture) {
  const std::string input = Clip("in.mp4", testsupport::SmallClip("mp4"));
  const std::string vstats = Dir.File("vstats.log");
  Convert(input, Dir.File("out.avi"), "an\nvcodec=mpeg4\npsnr\nvstats_file=" + vstats);
  std::ifstream in(vstats);
  // Each line must fit this layout: space-padded counters, the quantizer with one decimal, PSNR
  // with two, time in milliseconds, current and average bit rate, and a picture type of I, P or B.
  const std::regex line(R"(frame= {1,5}\d+ q= {1,2}\d+\.\d PSNR= {1,3}\d+\.\d\d f_size= {1,6}\d+ )"
                        R"(s_size= {1,8}\d+kB time= \d+\.\d{3} br= {1,7}\d+\.\dkbits/s )"
                        R"(avg_br= {1,7}\d+\.\dkbits/s type= [IPB])");
  std::string text;
  int count = 0;
  while (std::getline(in, text)) {
    ++count;
    EXPECT_TRUE(std::regex_match(text, line)) << text;
    if (count == 1) {
      // The first line shows the first picture numbered 1, not 0.
      EXPECT_EQ(text.substr(0, 12), "frame=     1");
    }
  }
  // One line per encoded picture: the 25 pictures that the odd-size test also decodes from the
  // small clip.
  EXPECT_EQ(count, 25);
}

// A source of an odd size into H.264: the picture is scaled by a pixel to
// whole colour samples instead of the encoder refusing to open.
TEST_F(VideoPathTest, OddSizedSourceConvertsToH264) {
  clipgen::TClipSpec spec = testsupport::SmallClip("avi");
  // 161x121 cannot be split into whole 4:2:0 chroma samples, so the expected output is one pixel
  // smaller in each direction.
  spec.Width = 161;
  spec.Height = 121;
  const std::string output = Dir.File("out.mp4");
  Convert(Clip("odd.avi", spec), output, "vcodec=libx264\nan");
  const testsupport::TMediaInfo info = testsupport::ProbeMedia(output);
  const testsupport::TStreamInfo* video = info.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->Width, 160);
  EXPECT_EQ(video->Height, 120);
  EXPECT_EQ(video->DecodedFrames, 25);
  EXPECT_EQ(video->DecodeErrors, 0);
}

TEST_F(VideoPathTest, DvbSubtitlesAreWrittenTwice) {
  clipgen::TClipSpec spec = testsupport::SmallClip("mpeg");
  spec.Subtitles = true;
  spec.DurationSeconds = 2;
  const std::string input = Clip("in.mpg", spec);
  const testsupport::TMediaInfo source = testsupport::ProbeMedia(input, false);
  ASSERT_EQ(source.CountOf(AVMEDIA_TYPE_SUBTITLE), 1);
  const std::string output = Dir.File("out.ts");
  // vn and an drop picture and sound, so the transport stream carries only the re-encoded
  // subtitles.
  Convert(input, output, "vn\nan\nf=mpegts\nscodec=dvbsub");
  const testsupport::TMediaInfo info = testsupport::ProbeMedia(output);
  ASSERT_EQ(info.CountOf(AVMEDIA_TYPE_SUBTITLE), 1);
  const testsupport::TStreamInfo& subtitles = *info.First(AVMEDIA_TYPE_SUBTITLE);
  EXPECT_EQ(subtitles.Codec, "dvb_subtitle");
  EXPECT_EQ(subtitles.DecodeErrors, 0);
  EXPECT_GT(subtitles.Packets, 0);
  // The output must hold exactly twice the input's subtitle packets; for example, 3 packets in
  // gives 6 out. The input is probed again here with the default arguments.
  EXPECT_EQ(subtitles.Packets,
            2 * testsupport::ProbeMedia(input).First(AVMEDIA_TYPE_SUBTITLE)->Packets);
}

} // namespace

namespace {

// Drives the video output path directly, with no conversion around it. An encoder drained by
// FlushVideoEncoder takes no more pictures, and DoVideoOut must turn that refusal into an
// exception.
TEST(VideoEncoderErrorTest, AFailingEncoderEndsTheRun) {
  testsupport::LoadLibrariesOrFail();
  // The session holds this mutex; declaring it first means it is destroyed after session and run.
  std::mutex codecLock;
  engine::TCustomFFmpegHlpr session(codecLock);
  engine::TTranscodeRun run(session);
  // The input stream is created before SyncInput takes its address; a later resize could move the
  // element.
  run.InputStreams.resize(1);
  const AVCodec* mpeg4 = ff::avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  medialib::TCodecContextPtr encoder(ff::avcodec_alloc_context3(mpeg4));
  encoder->width = 64;
  encoder->height = 48;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = {1, 25};
  // Opened with the same 64x48 yuv420p geometry as the picture below.
  ASSERT_EQ(ff::avcodec_open2(encoder.get(), mpeg4, nullptr), 0);
  engine::TOutputStreamState ost;
  ost.Encoder = encoder.get();
  ost.SyncInput = &run.InputStreams[0];
  engine::FlushVideoEncoder(run, ost); // drained: it takes no more pictures
  medialib::TFramePtr picture(ff::av_frame_alloc());
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = 64;
  picture->height = 48;
  // Allocates the planes for the format and size set above; align 0 lets the library choose the
  // alignment.
  ASSERT_EQ(ff::av_frame_get_buffer(picture.get(), 0), 0);
  try {
    engine::DoVideoOut(run, ost, run.InputStreams[0], picture.get());
    FAIL() << "no exception";
  } catch (const engine::FFMpegException& error) {
    EXPECT_STREQ(error.what(), "Video encoding failed");
  }
  // No picture is counted when encoding fails.
  EXPECT_EQ(ost.FrameNumber, 0);
}

} // namespace
