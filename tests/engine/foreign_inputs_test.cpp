// Files from other writers (GStreamer's encoders and muxers, the reference
// Theora/Vorbis encoder) converted by stream copy and by re-encoding into the
// main containers; every result is read back by our engine and checked by
// GStreamer's own demuxers and decoders.
#include "tests/engine/transcode_fixture.h"
#include "tests/support/foreign_clips.h"
#include "tests/support/gstreamer_check.h"

#include <filesystem>
#include <map>
#include <memory>

namespace {

using testsupport::TForeignClip;

// The clips a test program needs, each made once on first use.
class TForeignClipCache {
public:
  const std::string& Path(TForeignClip kind) {
    auto found = Paths.find(kind);
    if (found == Paths.end())
      found = Paths.emplace(kind, testsupport::MakeForeignClip(Dir, kind)).first;
    return found->second;
  }
  const testsupport::TMediaInfo& Info(TForeignClip kind) {
    auto found = Infos.find(kind);
    if (found == Infos.end())
      found = Infos.emplace(kind, testsupport::ProbeMedia(Path(kind))).first;
    return found->second;
  }

private:
  testsupport::TTempDir Dir;
  std::map<TForeignClip, std::string> Paths;
  std::map<TForeignClip, testsupport::TMediaInfo> Infos;
};

TForeignClipCache& Clips() {
  static TForeignClipCache cache;
  return cache;
}

struct TTargetContainer {
  const char* Name;
  const char* FileName;
};

constexpr TTargetContainer kCopyTargets[] = {
    {"Mkv", "copy.mkv"}, {"Mp4", "copy.mp4"}, {"Mov", "copy.mov"}, {"Avi", "copy.avi"}};

constexpr TTargetContainer kEncodeTargets[] = {{"Avi", "encoded.avi"},
                                               {"Mp4", "encoded.mp4"},
                                               {"Mkv", "encoded.mkv"},
                                               {"Mpeg", "encoded.mpeg"},
                                               {"Wav", "encoded.wav"}};

// Copies that a container does not take as they come, left as they are:
// H.264 as MP4 and FLV store it (length-prefixed) into AVI, which wants start
// codes (the muxer refuses the packets; converting them would take a
// bitstream filter, which the engine never attaches); Vorbis packets of
// varying length in AVI, whose audio chunks carry no timing (both readers
// play a few packets of it); MPEG-1 video in MOV ('m1v '), which
// GStreamer's reader does not know.
enum class TLimit { lmRefused, lmUnplayable, lmGStreamerCannotRead };
struct TKnownLimit {
  const char* CaseName;
  TLimit Limit;
};
constexpr TKnownLimit kKnownLimits[] = {{"FlvH264Mp3ToAvi", TLimit::lmRefused},
                                        {"MkvVp8VorbisToAvi", TLimit::lmUnplayable},
                                        {"OggTheoraVorbisToAvi", TLimit::lmUnplayable},
                                        {"OggReferenceEncoderToAvi", TLimit::lmUnplayable},
                                        {"Mpeg1VideoOnlyToMov", TLimit::lmGStreamerCannotRead},
                                        {"Mpeg1SystemStreamToMov", TLimit::lmGStreamerCannotRead}};

const TKnownLimit* KnownLimitOf(const std::string& caseName) {
  for (const TKnownLimit& limit : kKnownLimits)
    if (caseName == limit.CaseName)
      return &limit;
  return nullptr;
}

struct TForeignCase {
  testsupport::TForeignClipKind Clip;
  TTargetContainer Target;
};

void PrintTo(const TForeignCase& c, std::ostream* os) {
  *os << c.Clip.Name << " to " << c.Target.Name;
}

std::vector<TForeignCase> CasesFor(const TTargetContainer* begin, const TTargetContainer* end) {
  std::vector<TForeignCase> cases;
  for (const testsupport::TForeignClipKind& clip : testsupport::ForeignClipKinds())
    for (const TTargetContainer* target = begin; target != end; ++target)
      cases.push_back({clip, *target});
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<TForeignCase>& info) {
  return std::string(info.param.Clip.Name) + "To" + info.param.Target.Name;
}

class ForeignInputTest : public transcodetest::TTranscodeTest,
                         public ::testing::WithParamInterface<TForeignCase> {
protected:
  // Checks the written file with our engine and with GStreamer: the clip's
  // streams (those `streams` names), each decoding and lasting as written.
  void ExpectPlayableCopyOf(const testsupport::TForeignClipKind& clip, const std::string& output,
                            const std::vector<AVMediaType>& streams,
                            bool checkWithGStreamer = true) {
    const testsupport::TMediaInfo written = testsupport::ProbeMedia(output);
    ASSERT_EQ(written.Streams.size(), streams.size());
    double longest = 0;
    for (AVMediaType type : streams) {
      const testsupport::TStreamInfo* out = written.First(type);
      ASSERT_TRUE(out);
      const double seconds = type == AVMEDIA_TYPE_VIDEO ? clip.VideoSeconds : clip.AudioSeconds;
      EXPECT_GT(out->DecodedFrames, 0);
      EXPECT_EQ(out->DecodeErrors, 0);
      EXPECT_NEAR(out->DurationSeconds, seconds, 0.12)
          << ff::av_get_media_type_string(type) << " duration";
      longest = std::max(longest, seconds);
    }
    EXPECT_NEAR(written.DurationSeconds, longest, 0.15) << "file duration";
    if (!checkWithGStreamer)
      return;
    const std::string verdict =
        testsupport::GStreamerVerdict(output, static_cast<int>(streams.size()), longest, 0.15);
    EXPECT_TRUE(verdict.empty()) << verdict;
  }
};

std::vector<AVMediaType> StreamsOf(const testsupport::TForeignClipKind& clip) {
  std::vector<AVMediaType> streams;
  if (clip.VideoSeconds > 0)
    streams.push_back(AVMEDIA_TYPE_VIDEO);
  if (clip.AudioSeconds > 0)
    streams.push_back(AVMEDIA_TYPE_AUDIO);
  return streams;
}

// Whether the container's muxer says it holds every stream of the input.
bool MuxerTakes(const std::string& outputFile, const testsupport::TMediaInfo& input) {
  const AVOutputFormat* format = ff::av_guess_format(nullptr, outputFile.c_str(), nullptr);
  for (const testsupport::TStreamInfo& stream : input.Streams) {
    if (ff::avformat_query_codec(format, stream.CodecId, FF_COMPLIANCE_NORMAL) != 1)
      return false;
  }
  return true;
}

class ForeignCopyTest : public ForeignInputTest {};

TEST_P(ForeignCopyTest, CopiesIntoAFileBothEnginesPlay) {
  const TForeignCase& c = GetParam();
  const std::string input = Clips().Path(c.Clip.Kind);
  const testsupport::TMediaInfo& info = Clips().Info(c.Clip.Kind);
  const std::string output = Dir.File(c.Target.FileName);
  OpenInput(input);
  CreateOutput(output, transcodetest::kCopyAll);
  const std::string error = Run();
  const TKnownLimit* limit = KnownLimitOf(CaseName(::testing::TestParamInfo<TForeignCase>(c, 0)));
  if (!error.empty()) {
    // Only a container that does not hold the codecs may refuse them, with
    // a message that says so, and the refusal leaves nothing behind.
    if (!limit || limit->Limit != TLimit::lmRefused) {
      EXPECT_FALSE(MuxerTakes(output, info)) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(output));
    return;
  }
  ASSERT_TRUE(!limit || limit->Limit != TLimit::lmRefused) << "refused before, written now";
  if (limit && limit->Limit == TLimit::lmUnplayable)
    GTEST_SKIP() << "a known limit of this container for these codecs";
  ExpectPlayableCopyOf(c.Clip, output, StreamsOf(c.Clip), limit == nullptr);
}

INSTANTIATE_TEST_SUITE_P(Containers, ForeignCopyTest,
                         ::testing::ValuesIn(CasesFor(std::begin(kCopyTargets),
                                                      std::end(kCopyTargets))),
                         CaseName);

class ForeignEncodeTest : public ForeignInputTest {};

TEST_P(ForeignEncodeTest, ReencodesIntoAFileBothEnginesPlay) {
  const TForeignCase& c = GetParam();
  std::vector<AVMediaType> streams = StreamsOf(c.Clip);
  if (std::string(c.Target.Name) == "Wav") {
    if (c.Clip.AudioSeconds == 0)
      GTEST_SKIP() << "no sound to write";
    streams = {AVMEDIA_TYPE_AUDIO};
  }
  const std::string output = Dir.File(c.Target.FileName);
  OpenInput(Clips().Path(c.Clip.Kind));
  CreateOutput(output);
  ASSERT_EQ(Run(), "");
  ExpectPlayableCopyOf(c.Clip, output, streams);
}

INSTANTIATE_TEST_SUITE_P(Containers, ForeignEncodeTest,
                         ::testing::ValuesIn(CasesFor(std::begin(kEncodeTargets),
                                                      std::end(kEncodeTargets))),
                         CaseName);

// A phone's 720p pictures into an MPEG program stream with the defaults:
// the MPEG-1 encoder cannot keep its nominal 200 kbit/s at that size, and
// the muxer, told only the nominal rate, stamped its packs with a clock far
// ahead of the pictures; GStreamer then found the file to last no time at
// all. The encoder's own account of its stream (peak rate, buffer) must
// reach the muxer.
class ForeignMpegOutputTest : public transcodetest::TTranscodeTest {};

TEST_F(ForeignMpegOutputTest, PhoneClipAt720pPlaysInGStreamer) {
  const std::string output = Dir.File("phone.mpeg");
  OpenInput(Clips().Path(TForeignClip::fcPhoneMp4));
  CreateOutput(output, "s=1280x720");
  ASSERT_EQ(Run(), "");
  const testsupport::TMediaInfo written = testsupport::ProbeMedia(output);
  ASSERT_TRUE(written.First(AVMEDIA_TYPE_VIDEO));
  EXPECT_EQ(written.First(AVMEDIA_TYPE_VIDEO)->Width, 1280);
  const std::string verdict = testsupport::GStreamerVerdict(output, 2, 1.0, 0.15);
  EXPECT_TRUE(verdict.empty()) << verdict;
}

} // namespace
