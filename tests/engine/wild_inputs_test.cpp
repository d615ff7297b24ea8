// Inputs as other programs, damaged disks and joined files make them: the
// run ends with a correct (possibly partial) output or a clear message,
// never with a crash or an empty file; and options keep the meaning they
// always had.
#include "tests/engine/transcode_fixture.h"
#include "tests/support/foreign_clips.h"
#include "tests/support/gstreamer_check.h"
#include "tools/clipgen/fault_injection.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

namespace {

using transcodetest::ClipOf;

class WildInputTest : public transcodetest::TTranscodeTest {
protected:
  // Either the run failed with a message and left no file, or it wrote a
  // file that our reader opens.
  void ExpectCleanEnd(const std::string& input, const std::string& output,
                      const std::string& lines) {
    Session.ApplyOptionLines("");
    if (!Session.OpenInputFile(input)) {
      EXPECT_NE(Session.ErrorText, "");
      return;
    }
    CreateOutput(output, lines);
    const std::string error = Run();
    if (!error.empty()) {
      EXPECT_FALSE(std::filesystem::exists(output)) << error;
      return;
    }
    ASSERT_TRUE(std::filesystem::exists(output));
    EXPECT_GT(std::filesystem::file_size(output), 0u);
    EXPECT_NO_THROW(testsupport::ProbeMedia(output, false));
  }
};

TEST_F(WildInputTest, ProgramStreamWithoutTimestampsOnMostPicturesIsCopiedWhole) {
  clipgen::TClipSpec spec = ClipOf("mpeg", 1);
  spec.Width = 176;
  spec.Height = 144;
  const std::string source = Clip("source.mpg", spec);
  const std::string stripped = Dir.File("stripped.mpg");
  // Only every fourth video packet keeps its timestamps, as in most PES
  // streams.
  clipgen::StripPesTimestamps(source, stripped, 0xE0, 4);
  const std::string half = Dir.File("half.mpg");
  clipgen::WriteCutCopy(stripped, half, std::filesystem::file_size(stripped) / 2);
  for (const auto& [input, seconds] : {std::pair{stripped, 1.0}, std::pair{half, 0.5}}) {
    SCOPED_TRACE(input);
    Session.Prepare();
    Session.SetVerbosity(0);
    const std::string output = Dir.File(std::filesystem::path(input).stem().string() + ".mkv");
    CopyFile(input, output);
    const testsupport::TMediaInfo info = testsupport::ProbeMedia(output);
    ASSERT_EQ(info.CountOf(AVMEDIA_TYPE_VIDEO), 1);
    const testsupport::TStreamInfo& video = *info.First(AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(video.DecodeErrors, 0);
    EXPECT_NEAR(video.DurationSeconds, seconds, 0.25);
  }
}

TEST_F(WildInputTest, DamagedFilesEndCleanly) {
  const std::string mp4 = Clip("clip.mp4", testsupport::SmallClip("mp4"));
  const std::string mpeg = Clip("clip.mpg", testsupport::SmallClip("mpeg"));
  struct TDamage {
    const char* Name;
    std::string Source;
    std::function<void(const std::string&, const std::string&)> Make;
  };
  const TDamage damages[] = {
      {"no-avcC.mp4", mp4,
       [](const std::string& s, const std::string& t) {
         clipgen::DropMovAtom(s, t, "moov/trak/mdia/minf/stbl/stsd/avc1/avcC");
       }},
      {"no-stsz.mp4", mp4,
       [](const std::string& s, const std::string& t) {
         clipgen::DropMovAtom(s, t, "moov/trak/mdia/minf/stbl/stsz");
       }},
      {"header-only.mp4", mp4,
       [](const std::string& s, const std::string& t) {
         clipgen::WriteCutCopy(s, t, std::filesystem::file_size(s) / 3);
       }},
      {"flipped.mp4", mp4,
       [](const std::string& s, const std::string& t) { clipgen::FlipBits(s, t, 40, 7, 64); }},
      {"flipped.mpg", mpeg,
       [](const std::string& s, const std::string& t) { clipgen::FlipBits(s, t, 40, 11, 64); }},
  };
  for (const TDamage& damage : damages) {
    const std::string input = Dir.File(damage.Name);
    damage.Make(damage.Source, input);
    // One output name per run: a failed run leaves a file that an earlier
    // run wrote as it was.
    const std::pair<const char*, const char*> runs[] = {
        {"copy", transcodetest::kCopyAll}, {"encode", "vcodec=mpeg4\nacodec=libmp3lame"}};
    for (const auto& [kind, lines] : runs) {
      SCOPED_TRACE(std::string(damage.Name) + " with " + lines);
      Session.Prepare();
      Session.SetVerbosity(0);
      ExpectCleanEnd(input, Dir.File(std::string(damage.Name) + "." + kind + ".avi"), lines);
    }
  }
}

TEST_F(WildInputTest, StreamsThatChangeMidwayAreFollowed) {
  // Two program streams joined end to end: the picture size and the sound's
  // rate and channel count change where the second begins.
  clipgen::TClipSpec first = ClipOf("mpeg", 1);
  clipgen::TClipSpec second = first;
  second.Width = 160;
  second.Height = 128;
  second.SampleRate = 48000;
  second.Channels = 1;
  const std::string a = Clip("a.mpg", first), b = Clip("b.mpg", second);
  const std::string joined = Dir.File("joined.mpg");
  {
    std::ofstream out(joined, std::ios::binary);
    for (const std::string& part : {a, b}) {
      std::ifstream in(part, std::ios::binary);
      out << in.rdbuf();
    }
  }
  const std::string output = Dir.File("joined.avi");
  OpenInput(joined);
  CreateOutput(output, "vcodec=mpeg4\nacodec=libmp3lame");
  ASSERT_EQ(Run(), "");
  const testsupport::TMediaInfo info = testsupport::ProbeMedia(output);
  const testsupport::TStreamInfo& video = *info.First(AVMEDIA_TYPE_VIDEO);
  const testsupport::TStreamInfo& audio = *info.First(AVMEDIA_TYPE_AUDIO);
  EXPECT_EQ(video.Width, 320);
  EXPECT_EQ(video.DecodeErrors, 0);
  EXPECT_NEAR(video.DurationSeconds, 2.0, 0.2);
  EXPECT_NEAR(audio.DurationSeconds, 2.0, 0.2);
}

TEST_F(WildInputTest, BitRateOptionsKeepTheirStreamKind) {
  const std::string output = Dir.File("rates.avi");
  OpenInput(Clip("clip.mp4", testsupport::SmallClip("mp4")));
  CreateOutput(output, "vcodec=mpeg4\nacodec=mp2\nab=64000\nb=800000");
  ASSERT_EQ(Run(), "");
  const testsupport::TMediaInfo info = testsupport::ProbeMedia(output, false);
  EXPECT_EQ(info.First(AVMEDIA_TYPE_AUDIO)->BitRate, 64000);
}

TEST_F(WildInputTest, MuxPreloadOfZeroStartsTheProgramStreamAtOnce) {
  const std::string output = Dir.File("nopreload.mpg");
  OpenInput(Clip("clip.mp4", testsupport::SmallClip("mp4")));
  CreateOutput(output, "vcodec=mpeg1video\nacodec=mp2\nmuxpreload=0");
  ASSERT_EQ(Run(), "");
  const testsupport::TMediaInfo info = testsupport::ProbeMedia(output, false);
  EXPECT_LT(info.First(AVMEDIA_TYPE_VIDEO)->StartSeconds, 0.1);
}

// MP4 and MOV files read from a pipe (no going back): one whose index
// comes before its pictures converts whole; one whose index comes after
// them (as cameras and GStreamer write it) cannot be described before its
// pictures went by, and ends with a message and no file.
TEST_F(WildInputTest, IsoMediaFromAPipeConvertsOrSaysWhy) {
  clipgen::TClipSpec spec = ClipOf("mov", 1);
  spec.Width = 160;
  spec.Height = 120;
  const std::string indexFirst = Clip("index-first.mov", spec);
  const std::string indexLast =
      testsupport::MakeForeignClip(Dir, testsupport::TForeignClip::fcPhoneMp4);
  const struct {
    const std::string& Input;
    const char* Message; // "" converts
  } cases[] = {
      {indexFirst, ""},
      {indexLast, "Input stream #0.0 cannot be converted: its picture size or pixel format is not "
                  "known (the input is read without seeking and may have its index at the end: "
                  "give it as a file)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Input);
    Session.Prepare();
    Session.SetVerbosity(0);
    const std::string output = Dir.File("from-pipe.mkv");
    const int fd = open(c.Input.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    OpenInput("pipe:" + std::to_string(fd));
    CreateOutput(output);
    EXPECT_EQ(Run(), c.Message);
    close(fd);
    if (*c.Message) {
      EXPECT_FALSE(std::filesystem::exists(output));
      continue;
    }
    const testsupport::TMediaInfo info = testsupport::ProbeMedia(output);
    ASSERT_EQ(info.Streams.size(), 2u);
    for (const testsupport::TStreamInfo& stream : info.Streams) {
      EXPECT_EQ(stream.DecodeErrors, 0);
      EXPECT_NEAR(stream.DurationSeconds, 1.0, 0.1);
    }
    std::filesystem::remove(output);
  }
}

// Some muxers put many empty packets on each Vorbis page. Whatever times the
// reader gives the packets around them, the sound keeps its own clock: the
// output lasts as long as the input, sound and picture together.
TEST_F(WildInputTest, VorbisPagesFullOfEmptyPacketsKeepTheirLength) {
  clipgen::TClipSpec spec = ClipOf("ogg", 8);
  spec.Width = 160;
  spec.Height = 120;
  spec.SampleRate = 48000;
  const std::string padded = Dir.File("padded.ogg");
  clipgen::PadOggVorbisPackets(Clip("source.ogg", spec), padded, 9);
  ASSERT_EQ(testsupport::GStreamerVerdict(padded, 2, 8.0, 0.05), "");
  // Its expected length (what progress is measured against) is the file's.
  OpenInput(padded);
  EXPECT_NEAR(Session.TotalOutputDuration, 8000, 100);
  const std::pair<const char*, const char*> runs[] = {{"copy.mkv", transcodetest::kCopyAll},
                                                      {"encode.mpg", "vcodec=mpeg2video\nacodec=mp2"}};
  for (const auto& [name, lines] : runs) {
    SCOPED_TRACE(name);
    Session.Prepare();
    Session.SetVerbosity(0);
    const std::string output = Dir.File(name);
    CopyFile(padded, output, lines);
    // In step: sound and picture start together (a program stream starts
    // both after its muxing delay).
    const testsupport::TMediaInfo info = testsupport::ProbeMedia(output);
    ASSERT_EQ(info.Streams.size(), 2u);
    EXPECT_NEAR(info.Streams[0].StartSeconds, info.Streams[1].StartSeconds, 0.05);
    for (const testsupport::TStreamInfo& stream : info.Streams) {
      SCOPED_TRACE(stream.Codec);
      EXPECT_EQ(stream.DecodeErrors, 0);
      EXPECT_NEAR(stream.DurationSeconds, 8.0, 0.1);
    }
    EXPECT_EQ(testsupport::GStreamerVerdict(output, 2, 8.0, 0.1), "");
  }
}

} // namespace
