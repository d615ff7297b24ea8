// The audio path's drift corrections, called directly on a made-up stream,
// and what its resampling does to real samples.
#include "engine/audio_sync.h"
#include "tests/engine/transcode_fixture.h"

#include "platform/text_format.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// ---- Drift corrections -----------------------------------------------------

class AudioSyncTest : public ::testing::Test {
protected:
  // Verbose is raised so the level-1 drift messages reach OnLog, and each is stored as "level
  // text" for exact comparison. The encoder context has only a rate and a layout and is never
  // opened. The packet is 8192 bytes of 7 so that inserted zero silence can be told apart from
  // real data.
  void SetUp() override {
    testsupport::LoadLibrariesOrFail();
    Session.Verbose = 3;
    Session.OnLog = [this](engine::TCustomFFmpegHlpr&, int level, const std::string& text) {
      Lines.push_back(std::to_string(level) + " " + text);
    };
    Session.AudioSyncMethod = 1;
    Run.InputStreams.resize(1);
    Encoder.reset(ff::avcodec_alloc_context3(nullptr));
    Encoder->sample_rate = 44100;
    ff::av_channel_layout_default(&Encoder->ch_layout, 2);
    Ost.Encoder = Encoder.get();
    Ost.SyncInput = &Input();
    Ost.AudioFifo.reset(ff::av_fifo_alloc2(1024, 1, AV_FIFO_FLAG_AUTO_GROW));
    Packet.assign(8192, 7);
  }

  engine::TInputStreamState& Input() { return Run.InputStreams[0]; }

  // Input clock at `frames` sample frames of 44.1 kHz.
  void InputAt(double frames) { Input().Pts = std::llround(frames * 1000000.0 / 44100); }

  // SynchroniseAudio rewrites both Samples and Size through its references: discarding moves the
  // pointer and silence enlarges the buffer. Each call therefore starts again from the whole
  // packet. A false return means nothing is left to encode.
  bool Synchronise(int channels = 2) {
    Samples = Packet.data();
    Size = static_cast<int>(Packet.size());
    return engine::SynchroniseAudio(Run, Ost, Input(), Samples, Size, 44100, channels);
  }

  std::mutex CodecLock;
  engine::TCustomFFmpegHlpr Session{CodecLock};
  engine::TTranscodeRun Run{Session};
  medialib::TCodecContextPtr Encoder;
  engine::TOutputStreamState Ost;
  std::vector<uint8_t> Packet;
  const uint8_t* Samples = nullptr;
  int Size = 0;
  std::vector<std::string> Lines;
};

// 1030 - 1000 = 30 frames of lag is under the threshold. The packet is untouched and IsStart stays
// set.
TEST_F(AudioSyncTest, SmallDriftIsLeftAlone) {
  InputAt(1030);
  Ost.SyncOpts = 1000; // the output lags by 30 sample frames
  ASSERT_TRUE(Synchronise());
  EXPECT_EQ(Samples, Packet.data());
  EXPECT_EQ(Size, 8192);
  EXPECT_TRUE(Input().IsStart);
  EXPECT_TRUE(Lines.empty());
}

// At the start the output is 1000 frames ahead. 1000 frames * 2 channels * 2 bytes = 4000 bytes
// are cut from the front, and IsStart is cleared.
TEST_F(AudioSyncTest, AtTheStartSamplesAheadOfTheInputAreDiscarded) {
  InputAt(0);
  Ost.SyncOpts = 1000;
  ASSERT_TRUE(Synchronise());
  EXPECT_EQ(Samples, Packet.data() + 4000);
  EXPECT_EQ(Size, 8192 - 4000);
  EXPECT_FALSE(Input().IsStart);
  EXPECT_EQ(Lines, std::vector<std::string>{"1 discarding 1000 audio samples"});
}

// 8820 frames * 4 bytes = 35280 bytes to discard, more than the 8192-byte packet, so the whole
// packet goes.
TEST_F(AudioSyncTest, APacketDroppedWholeLeavesNothingToEncode) {
  Input().IsStart = false;
  InputAt(0);
  Ost.SyncOpts = 8820; // 0.2 s ahead, past the drift threshold
  EXPECT_FALSE(Synchronise());
  EXPECT_EQ(Size, 0);
  EXPECT_EQ(Lines, std::vector<std::string>{"1 discarding 8820 audio samples"});
}

TEST_F(AudioSyncTest, SilenceFillsALagUpToTheCapInWholeSampleFrames) {
  struct TCase {
    int Channels;
    int PacketBytes;
    double LagFrames;
    int ExpectedSize;
    bool StillStarting;
  } cases[] = {
      {2, 8192, 1000, 8192 + 4000, false},
      {2, 8192, 44100, engine::kMaxSilenceBytes, true},
      // 131072 is no multiple of 12: the silence stops at a whole frame.
      {6, 8184, 44100, 8184 + (engine::kMaxSilenceBytes - 8184) / 12 * 12, true},
      // Five minutes behind at 110 channels: 2.9 GB of silence in bytes, more
      // than an int holds; still only up to the cap.
      {110, 8800, 44100.0 * 300, 8800 + (engine::kMaxSilenceBytes - 8800) / 220 * 220, true},
  };
  // The cap bounds silence plus packet and is rounded down to whole frames. With 6 channels,
  // (131072 - 8184) / 12 = 10240 frames gives Size 131064. With 110 channels, (131072 - 8800) /
  // 220 = 555 frames gives 130900. When capped, IsStart stays set because lag remains. The log
  // still reports the full lag, not the bytes added.
  for (const TCase& c : cases) {
    Input().IsStart = true;
    Lines.clear();
    // The previous row's layout is released before a new default replaces it.
    ff::av_channel_layout_uninit(&Encoder->ch_layout);
    ff::av_channel_layout_default(&Encoder->ch_layout, c.Channels);
    Packet.assign(c.PacketBytes, 7);
    InputAt(c.LagFrames);
    Ost.SyncOpts = 0;
    ASSERT_TRUE(Synchronise(c.Channels));
    EXPECT_EQ(Size, c.ExpectedSize) << c.Channels << " channels";
    EXPECT_EQ((Size - c.PacketBytes) % (2 * c.Channels), 0);
    EXPECT_EQ(Input().IsStart, c.StillStarting);
    // Silence sits in front and the original packet at the end.
    EXPECT_EQ(Samples[0], 0);
    EXPECT_EQ(Samples[Size - 1], 7);
    EXPECT_EQ(Lines,
              std::vector<std::string>{"1 adding " + std::to_string(static_cast<int>(c.LagFrames)) +
                                       " audio samples of silence"});
  }
}

// 2205 frames is 50 ms at 44.1 kHz.
TEST_F(AudioSyncTest, SmallDriftAfterTheStartStretchesOnlyWithSoftCorrection) {
  Input().IsStart = false;
  InputAt(2205); // 50 ms behind: under the drift threshold
  ASSERT_TRUE(Synchronise());
  EXPECT_TRUE(Lines.empty()); // method 1 never stretches

  Session.AudioSyncMethod = 100;
  SwrContext* swr = nullptr;
  // Both sides of the resampler share layout, format and rate. It changes nothing except the drift
  // it is given, which is why Size stays at 8192 and the correction appears only in the log.
  ff::swr_alloc_set_opts2(&swr, &Encoder->ch_layout, AV_SAMPLE_FMT_S16, 44100, &Encoder->ch_layout,
                          AV_SAMPLE_FMT_S16, 44100, 0, nullptr);
  // Ost now owns the resampler and frees it.
  Ost.Resampler.reset(swr);
  ASSERT_EQ(ff::swr_init(swr), 0);
  ASSERT_TRUE(Synchronise());
  EXPECT_EQ(Size, 8192);
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_EQ(Lines[0], "1 compensating audio timestamp drift:2205.000000 compensation:100 in:44100");
}

// ---- Samples through whole conversions ----------------------------------

// The interleaved 16-bit samples of a WAV file written by the engine.
std::vector<int16_t> WavSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Skips the 12-byte RIFF header. Each chunk has a 4-byte id and a 4-byte size, and an odd size
  // is followed by a pad byte.
  std::size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    uint32_t chunk = 0;
    std::memcpy(&chunk, bytes.data() + pos + 4, 4);
    if (bytes.compare(pos, 4, "data") == 0) {
      // A data size larger than the bytes present is cut to what the file holds. Halving the byte
      // count drops an odd trailing byte.
      std::vector<int16_t> samples(std::min<std::size_t>(chunk, bytes.size() - pos - 8) / 2);
      std::memcpy(samples.data(), bytes.data() + pos + 8, samples.size() * 2);
      return samples;
    }
    pos += 8 + chunk + (chunk & 1);
  }
  // ADD_FAILURE is used because an ASSERT cannot return a value from this function.
  ADD_FAILURE() << "no data chunk in " << path;
  return {};
}

class AudioSamplesTest : public transcodetest::TTranscodeTest {
protected:
  // The session is reset after each run so the next call in a test loop starts clean.
  std::vector<int16_t> ConvertToWav(const std::string& input, const std::string& name,
                                    const std::string& lines) {
    OpenInput(input);
    CreateOutput(Dir.File(name), "vn\nacodec=pcm_s16le\n" + lines);
    EXPECT_EQ(Run(), "");
    Session.Prepare();
    Session.SetVerbosity(0);
    return WavSamples(Dir.File(name));
  }
};

// Zero crossings of the first channel over the middle of the clip, as a
// frequency in Hz.
double ToneFrequency(const std::vector<int16_t>& samples, int channels, int rate) {
  const std::size_t frames = samples.size() / channels;
  // Only the middle half is measured, away from the start and end. Each cycle crosses zero twice:
  // 440 Hz over a 0.5 s window gives about 440 crossings, and 440 / 2 / 0.5 = 440.
  const std::size_t from = frames / 4, to = frames * 3 / 4;
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    crossings += (samples[(i - 1) * channels] < 0) != (samples[i * channels] < 0);
  return crossings / 2.0 / (static_cast<double>(to - from) / rate);
}

TEST_F(AudioSamplesTest, ResamplingKeepsThePitchAndTheLength) {
  const std::string input = Clip("in.mp4", testsupport::SmallClip("mp4"));
  const std::vector<int16_t> plain = ConvertToWav(input, "plain.wav", "");
  struct TCase {
    int Rate, Channels;
  } cases[] = {{48000, 2}, {22050, 6}, {8000, 1}};
  for (const TCase& c : cases) {
    const std::vector<int16_t> out =
        ConvertToWav(input, "out.wav", platform::FormatText("ar=%d\nac=%d", c.Rate, c.Channels));
    const double seconds = static_cast<double>(out.size()) / c.Channels / c.Rate;
    // The plain file is 44.1 kHz stereo, so its length in seconds is its sample count / 2 / 44100.
    // Each resampled length must match it within 2 ms.
    EXPECT_NEAR(seconds, plain.size() / 2.0 / 44100, 0.002) << c.Rate;
    if (c.Channels != 1) { // the first channel still carries the 440 Hz tone
      EXPECT_NEAR(ToneFrequency(out, c.Channels, c.Rate), 440, 5) << c.Rate;
    }
  }
  // The unresampled file is checked too, so a wrong pitch above points at resampling and not at
  // the clip.
  EXPECT_NEAR(ToneFrequency(plain, 2, 44100), 440, 5);
}

} // namespace

namespace {

// An encoder that fails (here: one that was already drained) ends the run
// with a message naming the stream and the library's reason.
TEST(AudioEncoderErrorTest, AFailingEncoderEndsTheRunWithItsReason) {
  testsupport::LoadLibrariesOrFail();
  std::mutex codecLock;
  engine::TCustomFFmpegHlpr session(codecLock);
  engine::TTranscodeRun run(session);
  run.InputStreams.resize(1);
  engine::TInputStreamState& ist = run.InputStreams[0];
  // The input state carries the encoder's own rate and channel count.
  ist.S16SampleRate = 44100;
  ist.S16Channels = 2;
  const AVCodec* mp2 = ff::avcodec_find_encoder(AV_CODEC_ID_MP2);
  medialib::TCodecContextPtr encoder(ff::avcodec_alloc_context3(mp2));
  encoder->sample_rate = 44100;
  encoder->sample_fmt = AV_SAMPLE_FMT_S16;
  encoder->bit_rate = 128000;
  encoder->time_base = {1, 44100};
  ff::av_channel_layout_default(&encoder->ch_layout, 2);
  ASSERT_EQ(ff::avcodec_open2(encoder.get(), mp2, nullptr), 0);
  engine::TOutputStreamState ost;
  ost.FileIndex = 0;
  ost.StreamIndex = 1;
  ost.Encoder = encoder.get();
  ost.SyncInput = &ist;
  // Draining a real, opened MP2 encoder first makes the next send fail with the library's
  // end-of-file reason.
  engine::FlushAudioEncoder(run, ost);
  // 1152 frames is one MP2 frame; at 2 channels of 16 bits that is 4608 bytes.
  const std::vector<uint8_t> samples(1152 * 4, 0);
  try {
    engine::DoAudioOut(run, ost, ist, samples.data(), static_cast<int>(samples.size()));
    FAIL() << "no exception";
  } catch (const engine::FFMpegException& error) {
    // "#0.1" comes from FileIndex 0 and StreamIndex 1 set above.
    EXPECT_STREQ(error.what(), "Audio encoding failed for output stream #0.1: End of file");
  }
}

} // namespace
