/*
 * Checks the clip generator end to end: each clip is written into a temporary folder, read back
 * through ProbeMedia, and compared with its spec by ExpectClipMatches, which allows half a frame
 * of video and kAudioSlackSeconds of audio drift. Parameterised suites cover each listed container
 * and a set of spec variants; fixed tests cover late audio, interlacing, subtitles, refusal
 * messages, byte-for-byte repeatability, the broken-file helpers and the drawn test pattern. Each
 * fixture loads the libraries in SetUp, so a load failure stops the test before it writes
 * anything.
 */
#include "tests/support/media_probe.h"
#include "tests/support/test_support.h"
#include "tools/clipgen/clip_generator.h"
#include "tools/clipgen/test_pattern.h"

#include "medialib/owners.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace {

using testsupport::TMediaInfo;
using testsupport::TStreamInfo;

// Audio encoders add priming and fill the last frame, so an audio stream may
// run up to two codec frames (2 x 1152 samples) past the time asked for.
constexpr double kAudioSlackSeconds = 0.06;

// Returns an empty vector when the file cannot be opened, so a missing file compares equal to an
// empty one instead of throwing.
std::vector<char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Length of one frame is the rate inverted: 25/1 gives 0.04 s, 30000/1001 gives 1001/30000, about
// 0.0334 s.
double FrameSeconds(AVRational rate) {
  return static_cast<double>(rate.den) / rate.num;
}

// What a generated clip must look like once read back: the streams asked
// for, every packet decoding, the video frame for frame.
void ExpectClipMatches(const TMediaInfo& media, const clipgen::TClipSpec& spec,
                       const std::string& videoCodec, const std::string& audioCodec) {
  // ASSERT leaves this helper on a stream count mismatch, so the per-stream checks below run only
  // when each wanted stream is present.
  ASSERT_EQ(media.CountOf(AVMEDIA_TYPE_VIDEO), spec.Video ? 1 : 0);
  ASSERT_EQ(media.CountOf(AVMEDIA_TYPE_AUDIO), spec.Audio ? 1 : 0);
  if (const TStreamInfo* video = media.First(AVMEDIA_TYPE_VIDEO)) {
    EXPECT_EQ(video->Codec, videoCodec);
    EXPECT_EQ(video->Width, spec.Width);
    EXPECT_EQ(video->Height, spec.Height);
    EXPECT_EQ(av_cmp_q(video->FrameRate, spec.FrameRate), 0)
        << video->FrameRate.num << "/" << video->FrameRate.den;
    // Expected frames are duration over frame length, rounded: 1 s at 25 fps gives 25, 1 s at
    // 30000/1001 gives llround(29.97) = 30.
    EXPECT_EQ(video->DecodedFrames,
              std::llround(spec.DurationSeconds / FrameSeconds(spec.FrameRate)));
    EXPECT_EQ(video->DecodeErrors, 0);
    // Tolerance is half a frame, 0.02 s at 25 fps.
    EXPECT_NEAR(video->DurationSeconds, spec.DurationSeconds, FrameSeconds(spec.FrameRate) / 2);
  }
  if (const TStreamInfo* audio = media.First(AVMEDIA_TYPE_AUDIO)) {
    EXPECT_EQ(audio->Codec, audioCodec);
    EXPECT_EQ(audio->SampleRate, spec.SampleRate);
    EXPECT_EQ(audio->Channels, spec.Channels);
    EXPECT_GT(audio->DecodedFrames, 0);
    EXPECT_EQ(audio->DecodeErrors, 0);
    // Audio only fills the time from its start to the clip's end: a 1 s clip with audio starting
    // at 0.5 s expects 0.5 s, within 0.06 s either way.
    const double length = spec.DurationSeconds - spec.AudioStartSeconds;
    EXPECT_GE(audio->DurationSeconds, length - kAudioSlackSeconds);
    EXPECT_LE(audio->DurationSeconds, length + kAudioSlackSeconds);
  }
}

// One row of the container table: the name passed to the generator and the names the reader
// reports back.
struct TContainerCase {
  const char* Container;
  const char* Format;     // the demuxer that reads it back
  const char* VideoCodec; // as the library names the codecs
  const char* AudioCodec;
  bool Subtitles; // the container carries a subtitle stream
};

// Lets gtest print a failing parameter as its container name rather than as raw bytes.
void PrintTo(const TContainerCase& c, std::ostream* out) {
  *out << c.Container;
}

// Dir is a member, so each test gets its own folder, removed when the fixture is destroyed.
class ClipContainers : public ::testing::TestWithParam<TContainerCase> {
protected:
  void SetUp() override { testsupport::LoadLibrariesOrFail(); }
  testsupport::TTempDir Dir;
};

TEST_P(ClipContainers, WritesTheContainersCodecsAndDecodesEveryPacket) {
  const TContainerCase& c = GetParam();
  const clipgen::TClipSpec spec = testsupport::SmallClip(c.Container);
  // The file's extension follows the container, e.g. clip.mkv.
  const std::string path = testsupport::MakeClip(Dir, std::string("clip.") + c.Container, spec);
  const TMediaInfo media = testsupport::ProbeMedia(path);
  // Format is the demuxer name the probe reports; mp4 and mov both read back as the same list of
  // names.
  EXPECT_EQ(media.Format, c.Format);
  ExpectClipMatches(media, spec, c.VideoCodec, c.AudioCodec);
}

// Writes the same spec twice with another clip between and demands identical bytes; the NTSC rate,
// interlacing and subtitles widen what gets compared.
TEST_P(ClipContainers, WritesTheSameBytesForTheSameSpec) {
  const TContainerCase& c = GetParam();
  clipgen::TClipSpec spec = testsupport::SmallClip(c.Container);
  spec.FrameRate = {30000, 1001};
  spec.Interlaced = true;
  // Subtitles only where the row allows them; the avi and ogg rows have false.
  spec.Subtitles = c.Subtitles;
  const std::string first = testsupport::MakeClip(Dir, "first", spec);
  // Another clip in between, so that state the libraries keep (or memory
  // they read before writing) shows in the second write.
  clipgen::TClipSpec other = testsupport::SmallClip(c.Container);
  other.Width = 176;
  other.Height = 144;
  testsupport::MakeClip(Dir, "other", other);
  const std::string second = testsupport::MakeClip(Dir, "second", spec);
  const std::vector<char> bytes = ReadBytes(first);
  // Keeps two empty or nearly empty files from passing the equality check.
  EXPECT_GT(bytes.size(), 1000u);
  EXPECT_TRUE(bytes == ReadBytes(second)) << c.Container << " clips differ";
}

// The last argument names each instance after its container, e.g.
// AllContainers/ClipContainers.WritesTheSameBytesForTheSameSpec/mkv.
INSTANTIATE_TEST_SUITE_P(
    AllContainers, ClipContainers,
    ::testing::Values(TContainerCase{"mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", true},
                      TContainerCase{"mov", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", true},
                      TContainerCase{"mkv", "matroska,webm", "h264", "aac", true},
                      TContainerCase{"mpeg", "mpeg", "mpeg2video", "mp2", true},
                      TContainerCase{"avi", "avi", "mpeg4", "mp3", false},
                      TContainerCase{"ogg", "ogg", "theora", "vorbis", false}),
    [](const auto& info) { return std::string(info.param.Container); });

// Variants of a clip (late audio, interlaced, subtitles...), each checked the
// same way as the plain clips.
struct TVariantCase {
  const char* Name;
  // The whole spec to write; its Container also gives the file extension in the test.
  clipgen::TClipSpec Spec;
  // Empty when the spec has no such stream, as in VideoOnly and AudioOnly; ExpectClipMatches reads
  // a codec only for a stream that exists.
  const char* VideoCodec;
  const char* AudioCodec;
};

void PrintTo(const TVariantCase& c, std::ostream* out) {
  *out << c.Name;
}

// Starts from SmallClip(container) and lets `change` edit that copy; the lambdas below convert to
// the plain function pointer because none of them captures anything.
TVariantCase Variant(const char* name, const char* container, const char* videoCodec,
                     const char* audioCodec, void (*change)(clipgen::TClipSpec&)) {
  TVariantCase c{name, testsupport::SmallClip(container), videoCodec, audioCodec};
  change(c.Spec);
  return c;
}

class ClipVariants : public ::testing::TestWithParam<TVariantCase> {
protected:
  void SetUp() override { testsupport::LoadLibrariesOrFail(); }
  testsupport::TTempDir Dir;
};

TEST_P(ClipVariants, HasTheStreamsAndFiguresAskedFor) {
  const TVariantCase& c = GetParam();
  // The extension comes from the spec's own Container field.
  const std::string path = testsupport::MakeClip(Dir, "clip." + c.Spec.Container, c.Spec);
  ExpectClipMatches(testsupport::ProbeMedia(path), c.Spec, c.VideoCodec, c.AudioCodec);
}

INSTANTIATE_TEST_SUITE_P(
    SpecFields, ClipVariants,
    ::testing::Values(
        Variant("NtscRateMonoIn48kHz", "mpeg", "mpeg2video", "mp2",
                [](clipgen::TClipSpec& s) {
                  // At the NTSC rate the 1 s clip is expected to hold llround(29.97) = 30 frames.
                  s.FrameRate = {30000, 1001};
                  s.Channels = 1;
                  s.SampleRate = 48000;
                }),
        Variant("NtscRateInMp4", "mp4", "h264", "aac",
                [](clipgen::TClipSpec& s) {
                  s.FrameRate = {30000, 1001};
                }),
        Variant("SixChannels", "mkv", "h264", "aac", [](clipgen::TClipSpec& s) { s.Channels = 6; }),
        Variant("OtherSizeAndLength", "ogg", "theora", "vorbis",
                [](clipgen::TClipSpec& s) {
                  s.Width = 320;
                  s.Height = 240;
                  // Two seconds at 25 fps: 50 frames expected.
                  s.DurationSeconds = 2;
                }),
        Variant("VideoOnly", "mp4", "h264", "", [](clipgen::TClipSpec& s) { s.Audio = false; }),
        Variant("AudioOnly", "ogg", "", "vorbis", [](clipgen::TClipSpec& s) { s.Video = false; }),
        Variant("ChosenEncoders", "mkv", "mpeg4", "mp2",
                [](clipgen::TClipSpec& s) {
                  // Overrides the container's default encoders, so the mkv carries mpeg4 and mp2.
                  s.VideoCodec = "mpeg4";
                  s.AudioCodec = "mp2";
                }),
        Variant("LateAudio", "mkv", "h264", "aac",
                [](clipgen::TClipSpec& s) { s.AudioStartSeconds = 0.5; })),
    [](const auto& info) { return std::string(info.param.Name); });

// Plain fixture for the tests that build their own specs.
class ClipGenerator : public ::testing::Test {
protected:
  void SetUp() override { testsupport::LoadLibrariesOrFail(); }
  testsupport::TTempDir Dir;
};

TEST_F(ClipGenerator, StartsTheAudioLaterThanTheVideoWhenAsked) {
  // Only these containers; ogg is refused for late audio in the refusal test below.
  for (const char* container : {"mp4", "mkv", "mpeg"}) {
    SCOPED_TRACE(container);
    clipgen::TClipSpec spec = testsupport::SmallClip(container);
    spec.AudioStartSeconds = 0.5;
    const TMediaInfo media =
        testsupport::ProbeMedia(testsupport::MakeClip(Dir, std::string("late.") + container, spec));
    const TStreamInfo* video = media.First(AVMEDIA_TYPE_VIDEO);
    const TStreamInfo* audio = media.First(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    // Gap between the stream starts: 0.5 s asked for, allowed to be off by the 0.06 s audio slack.
    EXPECT_NEAR(audio->StartSeconds - video->StartSeconds, 0.5, kAudioSlackSeconds);
  }
}

TEST_F(ClipGenerator, FlagsAndCodesInterlacedPicturesTopFieldFirst) {
  for (const char* container : {"mpeg", "mp4"}) {
    SCOPED_TRACE(container);
    clipgen::TClipSpec spec = testsupport::SmallClip(container);
    spec.Interlaced = true;
    const TMediaInfo media = testsupport::ProbeMedia(
        testsupport::MakeClip(Dir, std::string("interlaced.") + container, spec));
    const TStreamInfo* video = media.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    // Passes the probe's own codec names, so only the shape of the clip is checked here, not which
    // encoders were picked.
    ExpectClipMatches(media, spec, video->Codec, media.First(AVMEDIA_TYPE_AUDIO)->Codec);
    // AV_FIELD_TT means top field coded and shown first; every decoded frame must also be flagged
    // interlaced.
    EXPECT_EQ(video->FieldOrder, AV_FIELD_TT);
    EXPECT_EQ(video->InterlacedFrames, video->DecodedFrames);
  }
  // The progressive mpeg clip shows the interlaced flag is not set on every clip.
  const TMediaInfo progressive = testsupport::ProbeMedia(
      testsupport::MakeClip(Dir, "progressive.mpeg", testsupport::SmallClip("mpeg")));
  EXPECT_EQ(progressive.First(AVMEDIA_TYPE_VIDEO)->InterlacedFrames, 0);
}

TEST_F(ClipGenerator, AddsASubtitleEventEveryHalfSecond) {
  struct {
    const char* Container;
    const char* Codec;
  } const cases[] = {{"mp4", "mov_text"}, {"mkv", "subrip"}, {"mpeg", "dvd_subtitle"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Container);
    clipgen::TClipSpec spec = testsupport::SmallClip(c.Container);
    spec.Subtitles = true;
    const TMediaInfo media = testsupport::ProbeMedia(
        testsupport::MakeClip(Dir, std::string("subtitled.") + c.Container, spec));
    ASSERT_EQ(media.CountOf(AVMEDIA_TYPE_SUBTITLE), 1);
    const TStreamInfo& subtitles = *media.First(AVMEDIA_TYPE_SUBTITLE);
    EXPECT_EQ(subtitles.Codec, c.Codec);
    // A 1 s clip with an event every half second gives two decoded subtitle events.
    EXPECT_EQ(subtitles.DecodedFrames, 2);
    EXPECT_EQ(subtitles.DecodeErrors, 0);
    ExpectClipMatches(media, spec, media.First(AVMEDIA_TYPE_VIDEO)->Codec,
                      media.First(AVMEDIA_TYPE_AUDIO)->Codec);
  }
}

// Each case edits SmallClip, expects the exact message behind "Could not write '<path>': ", and
// checks that no file is left at the path.
TEST_F(ClipGenerator, RefusesImpossibleSpecsWithoutLeavingAFile) {
  struct {
    const char* What;
    void (*Change)(clipgen::TClipSpec&);
    const char* Message;
  } const cases[] = {
      {"unknown container", [](clipgen::TClipSpec& s) { s.Container = "webm"; },
       "unknown container 'webm' (known: mp4, mov, mkv, mpeg, avi, ogg)"},
      {"unknown encoder", [](clipgen::TClipSpec& s) { s.VideoCodec = "nosuchcodec"; },
       "no encoder named 'nosuchcodec'"},
      {"encoder of the wrong kind", [](clipgen::TClipSpec& s) { s.AudioCodec = "mpeg4"; },
       "'mpeg4' is not a audio encoder"},
      {"no subtitles in the container",
       [](clipgen::TClipSpec& s) {
         s.Container = "avi";
         s.Subtitles = true;
       },
       "container 'avi' cannot carry a subtitle stream"},
      {"late audio where the reader starts it with the video",
       [](clipgen::TClipSpec& s) {
         s.Container = "ogg";
         s.AudioStartSeconds = 0.5;
       },
       "container 'ogg' cannot start the audio later than the video"},
      {"no stream",
       [](clipgen::TClipSpec& s) {
         s.Video = false;
         s.Audio = false;
       },
       "the clip would have no stream"},
      {"sample rate the encoder lacks",
       [](clipgen::TClipSpec& s) {
         s.Container = "mpeg";
         // The expected message shows mp2, the encoder used for mpeg, refusing 12345 Hz.
         s.SampleRate = 12345;
       },
       "encoder mp2 does not take 12345 Hz"},
      {"audio starting after the end", [](clipgen::TClipSpec& s) { s.AudioStartSeconds = 1; },
       "the audio must start within the clip"},
      {"no duration", [](clipgen::TClipSpec& s) { s.DurationSeconds = 0; },
       "the duration must be positive"},
      {"no picture", [](clipgen::TClipSpec& s) { s.Width = 0; },
       "the picture size and frame rate must be positive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    clipgen::TClipSpec spec = testsupport::SmallClip();
    c.Change(spec);
    // The same path for every case; a file left by one case would also fail the exists check of
    // every later case.
    const std::string path = Dir.File("refused.clip");
    try {
      clipgen::WriteClip(path, spec);
      // Reached only when WriteClip returns normally.
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), "Could not write '" + path + "': " + c.Message);
    }
    // Checked whether or not the call threw.
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(ClipGenerator, NamesTheFileWhenItCannotBeCreated) {
  // The parent folder does not exist, so creating the file fails with ENOENT, whose text ends the
  // expected message.
  const std::string path = Dir.File("missing-folder/clip.mp4");
  try {
    clipgen::WriteClip(path, testsupport::SmallClip());
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), "Could not write '" + path +
                                "': could not create the file: No such file or directory");
  }
}

TEST(BrokenFiles, TruncatedCopyKeepsTheStartOfTheSource) {
  testsupport::TTempDir dir;
  const std::string source = dir.File("source.bin");
  // 1000 random bytes from seed 3.
  clipgen::WriteRandomBytes(source, 1000, 3);
  const std::vector<char> original = ReadBytes(source);
  for (double fraction : {0.0, 0.5, 1.0}) {
    clipgen::WriteTruncatedCopy(source, dir.File("cut.bin"), fraction);
    const std::vector<char> cut = ReadBytes(dir.File("cut.bin"));
    // The copy keeps the first fraction of the bytes: 0.0 gives 0, 0.5 gives 500, 1.0 gives all
    // 1000.
    ASSERT_EQ(cut.size(), static_cast<std::size_t>(1000 * fraction));
    // std::equal with three iterators compares only cut's length of original, so this is a prefix
    // check.
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), original.begin()));
  }
  // The source itself is left unchanged by the three copies.
  EXPECT_EQ(ReadBytes(source), original);
}

TEST(BrokenFiles, TruncatedCopyRefusesBadArguments) {
  testsupport::TTempDir dir;
  const std::string source = dir.File("source.bin");
  const std::string target = dir.File("cut.bin");
  clipgen::WriteRandomBytes(source, 10, 3);
  // Fractions outside 0 to 1 throw.
  EXPECT_THROW(clipgen::WriteTruncatedCopy(source, target, 1.5), std::runtime_error);
  EXPECT_THROW(clipgen::WriteTruncatedCopy(source, target, -0.1), std::runtime_error);
  try {
    clipgen::WriteTruncatedCopy(dir.File("missing.bin"), target, 0.5);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), "Could not read '" + dir.File("missing.bin") + "'");
  }
  // No target is left after any of the three refusals.
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(BrokenFiles, RandomBytesFollowTheSeed) {
  testsupport::TTempDir dir;
  clipgen::WriteRandomBytes(dir.File("a"), 4096, 1);
  clipgen::WriteRandomBytes(dir.File("b"), 4096, 1);
  clipgen::WriteRandomBytes(dir.File("c"), 4096, 2);
  EXPECT_EQ(ReadBytes(dir.File("a")).size(), 4096u);
  // The same seed gives the same bytes, a different seed different bytes.
  EXPECT_EQ(ReadBytes(dir.File("a")), ReadBytes(dir.File("b")));
  EXPECT_NE(ReadBytes(dir.File("a")), ReadBytes(dir.File("c")));
}

// The pattern itself, drawn into plain memory.
class TestPattern : public ::testing::Test {
protected:
  void SetUp() override { testsupport::LoadLibrariesOrFail(); }

  // Allocates a 160x120 YUV420P frame with its own buffers, draws pattern frame frameIndex into it
  // and returns it; align 0 lets av_frame_get_buffer choose the alignment.
  medialib::TFramePtr Draw(int64_t frameIndex, clipgen::TScan scan) {
    medialib::TFramePtr picture(ff::av_frame_alloc());
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = 160;
    picture->height = 120;
    EXPECT_EQ(ff::av_frame_get_buffer(picture.get(), 0), 0);
    clipgen::DrawTestPattern(*picture, frameIndex, scan);
    return picture;
  }

  // Copies one row of the luma plane; linesize may exceed width, so only the first width bytes are
  // taken.
  static std::vector<uint8_t> Line(const AVFrame& picture, int y) {
    const uint8_t* row = picture.data[0] + y * picture.linesize[0];
    return {row, row + picture.width};
  }
};

TEST_F(TestPattern, ShowsTheFrameNumberInTheCorner) {
  // The counter sits in the top left 30x20 pixels at this size.
  auto corner = [](const AVFrame& picture) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 20; ++y) {
      const std::vector<uint8_t> line = Line(picture, y);
      pixels.insert(pixels.end(), line.begin(), line.begin() + 30);
    }
    return pixels;
  };
  std::vector<std::vector<uint8_t>> corners;
  for (int64_t frame = 0; frame < 10; ++frame)
    corners.push_back(corner(*Draw(frame, clipgen::TScan::scProgressive)));
  // Compares each pair of the ten corners, 45 pairs, so no two frame numbers may draw the same
  // counter.
  for (std::size_t a = 0; a < corners.size(); ++a)
    for (std::size_t b = a + 1; b < corners.size(); ++b)
      EXPECT_NE(corners[a], corners[b]) << "frames " << a << " and " << b;
}

TEST_F(TestPattern, InterlacedBottomFieldIsHalfAFrameLater) {
  const medialib::TFramePtr progressive = Draw(5, clipgen::TScan::scProgressive);
  const medialib::TFramePtr interlaced = Draw(5, clipgen::TScan::scInterlaced);
  const int middle = 60; // a line through the moving box
  // Row 60 is even, so in the interlaced picture it belongs to the top field and must match
  // progressive frame 5.
  EXPECT_EQ(Line(*interlaced, middle), Line(*progressive, middle));
  // Row 61 belongs to the bottom field, which must differ from frame 5's picture.
  EXPECT_NE(Line(*interlaced, middle + 1), Line(*progressive, middle + 1));
  // Frame 6 must differ on row 60, so the box really moves between frames and the inequality above
  // means something.
  EXPECT_NE(Line(*Draw(6, clipgen::TScan::scProgressive), middle), Line(*progressive, middle));
}

} // namespace
