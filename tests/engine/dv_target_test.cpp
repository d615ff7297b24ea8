// The DV targets: every picture of a DV file carries the sound of its frame,
// whatever the input's sound packets, rate, start or end; the result plays
// in our engine and in GStreamer with sound as long as the pictures.
#include "tests/engine/transcode_fixture.h"
#include "tests/support/foreign_clips.h"
#include "tests/support/gstreamer_check.h"

#include <cstdlib>
#include <optional>

namespace {

using transcodetest::ClipOf;

enum class TDvSource { dsPhone, dsNtscRate, dsPal, dsPalLateSound };

struct TDvCase {
  const char* Name;
  TDvSource Source;
  const char* Lines;
  int Width, Height;
  AVRational FrameRate;
  double Seconds;       // how long the pictures last
  double SoundFrom = 0; // where the input's sound begins
};

void PrintTo(const TDvCase& c, std::ostream* os) {
  *os << c.Name;
}

constexpr AVRational kNtsc{30000, 1001};

const TDvCase kCases[] = {
    // 25 pictures of the phone's 90000/2999 rate at NTSC's 29.97.
    {"NtscFromPhoneClip", TDvSource::dsPhone, "target=ntsc-dv", 720, 480, kNtsc, 25 / 29.97},
    {"NormFromNtscRateInput", TDvSource::dsNtscRate, "target=dv", 720, 480, kNtsc, 1.0},
    // The cut ends the sound inside a frame; the last pictures still get theirs.
    {"PalCutAtOneSecond", TDvSource::dsPal, "target=pal-dv\nt=1", 720, 576, {25, 1}, 1.0},
    {"PalSoundStartingLate",
     TDvSource::dsPalLateSound,
     "target=pal-dv",
     720,
     576,
     {25, 1},
     1.0,
     0.4},
};

class DvTargetTest : public transcodetest::TTranscodeTest,
                     public ::testing::WithParamInterface<TDvCase> {
protected:
  std::string Input(TDvSource source) {
    clipgen::TClipSpec spec = ClipOf("mp4", source == TDvSource::dsPal ? 2.0 : 1.0);
    spec.Width = 160;
    spec.Height = 120;
    switch (source) {
    case TDvSource::dsPhone:
      return testsupport::MakeForeignClip(Dir, testsupport::TForeignClip::fcPhoneMp4);
    case TDvSource::dsNtscRate:
      spec.FrameRate = kNtsc;
      break;
    case TDvSource::dsPalLateSound:
      spec.AudioStartSeconds = 0.4;
      break;
    case TDvSource::dsPal:
      break;
    }
    return Clip("input.mp4", spec);
  }
};

// The time of the first DV frame whose sound is not silence.
std::optional<double> FirstSound(const std::string& path) {
  medialib::TInputContextPtr input = transcodetest::OpenMedia(path);
  int index = -1;
  for (unsigned i = 0; i < input->nb_streams && index < 0; ++i)
    if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
      index = static_cast<int>(i);
  if (index < 0)
    return std::nullopt;
  const AVStream* stream = input->streams[index];
  medialib::TPacketPtr packet(ff::av_packet_alloc());
  while (ff::av_read_frame(input.get(), packet.get()) >= 0) {
    const auto* samples = reinterpret_cast<const int16_t*>(packet->data);
    bool heard = false;
    for (int i = 0; packet->stream_index == index && i < packet->size / 2 && !heard; ++i)
      heard = std::abs(samples[i]) > 64;
    if (heard)
      return static_cast<double>(packet->pts) * av_q2d(stream->time_base);
    ff::av_packet_unref(packet.get());
  }
  return std::nullopt;
}

TEST_P(DvTargetTest, EveryPictureHasTheSoundOfItsFrame) {
  const TDvCase& c = GetParam();
  const std::string output = Dir.File("out.dv");
  OpenInput(Input(c.Source));
  CreateOutput(output, c.Lines);
  ASSERT_EQ(Run(), "");

  const testsupport::TMediaInfo written = testsupport::ProbeMedia(output);
  EXPECT_EQ(written.Format, "dv");
  const testsupport::TStreamInfo* video = written.First(AVMEDIA_TYPE_VIDEO);
  const testsupport::TStreamInfo* audio = written.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_TRUE(video && audio);
  EXPECT_EQ(video->Codec, "dvvideo");
  EXPECT_EQ(video->Width, c.Width);
  EXPECT_EQ(video->Height, c.Height);
  EXPECT_EQ(av_cmp_q(video->FrameRate, c.FrameRate), 0);
  EXPECT_EQ(video->DecodeErrors, 0);
  EXPECT_NEAR(video->DurationSeconds, c.Seconds, 0.1);
  EXPECT_EQ(audio->Codec, "pcm_s16le");
  EXPECT_EQ(audio->SampleRate, 48000);
  EXPECT_EQ(audio->Channels, 2);
  // Frame by frame: the sound lasts exactly as long as the pictures.
  EXPECT_NEAR(audio->DurationSeconds, video->DurationSeconds, 0.001);

  // The sound keeps its place against the pictures.
  const std::optional<double> heard = FirstSound(output);
  ASSERT_TRUE(heard);
  EXPECT_NEAR(*heard, c.SoundFrom, 0.05);

  const std::string verdict =
      testsupport::GStreamerVerdict(output, 2, video->DurationSeconds, 0.05);
  EXPECT_TRUE(verdict.empty()) << verdict;
}

INSTANTIATE_TEST_SUITE_P(Targets, DvTargetTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.Name; });

} // namespace
