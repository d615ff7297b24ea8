// Stream copy between containers: the output carries the same streams and
// codecs, lasts as long as the input and every packet decodes.
#include "tests/engine/transcode_fixture.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace transcodetest {
namespace {

struct TCopyCase {
  const char* Container; // of the generated input
  const char* InputName;
  const char* OutputName;
};

class TStreamCopy : public TTranscodeTest, public ::testing::WithParamInterface<TCopyCase> {};

TEST_P(TStreamCopy, KeepsStreamsDurationAndDecodability) {
  const TCopyCase& c = GetParam();
  const std::string input = Clip(c.InputName, ClipOf(c.Container));
  const std::string output = Dir.File(c.OutputName);
  CopyFile(input, output);

  const testsupport::TMediaInfo in = testsupport::ProbeMedia(input);
  const testsupport::TMediaInfo out = testsupport::ProbeMedia(output);
  ASSERT_EQ(out.Streams.size(), in.Streams.size());
  for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
    SCOPED_TRACE(ff::av_get_media_type_string(type));
    const testsupport::TStreamInfo* source = in.First(type);
    const testsupport::TStreamInfo* copy = out.First(type);
    ASSERT_TRUE(source && copy);
    EXPECT_EQ(copy->Codec, source->Codec);
    EXPECT_EQ(copy->Packets, source->Packets);
    EXPECT_EQ(copy->DecodeErrors, 0);
    // An MP4 source may hide its encoder priming frame with an edit list
    // that another container has no way to say.
    EXPECT_NEAR(copy->DecodedFrames, source->DecodedFrames, 1);
    // Within one frame: a picture at 25 fps, an audio frame of at most 1152
    // samples at 44.1 kHz.
    const double frame = type == AVMEDIA_TYPE_VIDEO ? 1.0 / 25 : 1152.0 / 44100;
    EXPECT_NEAR(copy->DurationSeconds, source->DurationSeconds, frame);
  }
  EXPECT_EQ(out.First(AVMEDIA_TYPE_VIDEO)->Width, 320);
  EXPECT_EQ(out.First(AVMEDIA_TYPE_AUDIO)->SampleRate, 44100);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, TStreamCopy,
    ::testing::Values(TCopyCase{"mp4", "in.mp4", "out.mkv"}, TCopyCase{"mkv", "in.mkv", "out.mp4"},
                      TCopyCase{"mpeg", "in.mpg", "out.avi"}, TCopyCase{"avi", "in.avi", "out.mkv"},
                      TCopyCase{"ogg", "in.ogg", "out.mkv"}, TCopyCase{"mp4", "in.mp4", "out.mov"}),
    [](const auto& info) {
      std::string name = std::string(info.param.Container) + "_to_" + info.param.OutputName;
      std::replace(name.begin(), name.end(), '.', '_');
      return name;
    });

// The key flag of the first video packet of a file.
bool FirstVideoPacketIsKey(const std::string& path) {
  medialib::TInputContextPtr owner = OpenMedia(path);
  AVFormatContext* context = owner.get();
  medialib::TPacketPtr packet(ff::av_packet_alloc());
  while (ff::av_read_frame(context, packet.get()) >= 0) {
    const bool video =
        context->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    ff::av_packet_unref(packet.get());
    if (video)
      return key;
  }
  throw std::runtime_error("no video packet in " + path);
}

// The bytes of `source` from `fraction` of its length on.
void WriteTail(const std::string& source, const std::string& target, double fraction) {
  std::ifstream in(source, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::ofstream(target, std::ios::binary)
      .write(bytes.data() + static_cast<std::ptrdiff_t>(bytes.size() * fraction),
             static_cast<std::streamsize>(bytes.size() - bytes.size() * fraction));
}

TEST_F(TTranscodeTest, CopyStartsAtTheFirstKeyFrame) {
  clipgen::TClipSpec spec = ClipOf("mpeg");
  spec.GopSize = 25;
  const std::string whole = Clip("whole.mpg", spec);
  // Cut inside the first group of pictures: the input now starts with
  // pictures that refer to others it no longer has.
  const std::string input = Dir.File("cut.mpg");
  WriteTail(whole, input, 0.2);
  ASSERT_FALSE(FirstVideoPacketIsKey(input));

  const std::string output = Dir.File("out.mkv");
  CopyFile(input, output, "vcodec=copy\nan");
  EXPECT_TRUE(FirstVideoPacketIsKey(output));
  const testsupport::TMediaInfo out = testsupport::ProbeMedia(output);
  const testsupport::TStreamInfo* video = out.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);
  EXPECT_GT(video->Packets, 0);
  EXPECT_EQ(video->DecodeErrors, 0);
  EXPECT_EQ(video->DecodedFrames, video->Packets);
}

// A start time given for the output (custom option lines) moves copied
// streams as it moves encoded ones: both begin at the output's zero.
TEST_F(TTranscodeTest, CopyAfterAStartTimeBeginsWithTheEncodedStreams) {
  const std::string output = Dir.File("out.mkv");
  CopyFile(Clip("in.mp4", ClipOf("mp4", 2)), output, "vcodec=copy\nacodec=pcm_s16le\nss=1");
  const testsupport::TMediaInfo out = testsupport::ProbeMedia(output);
  const testsupport::TStreamInfo* video = out.First(AVMEDIA_TYPE_VIDEO);
  const testsupport::TStreamInfo* audio = out.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_NEAR(audio->StartSeconds, 0.0, 0.05);
  // The copy begins at the first key frame after the start time, which is
  // less than a group of pictures (0.48 s) later.
  EXPECT_GE(video->StartSeconds, -0.05);
  EXPECT_LT(video->StartSeconds, 0.5);
  EXPECT_EQ(video->DecodeErrors, 0);
}

} // namespace
} // namespace transcodetest
