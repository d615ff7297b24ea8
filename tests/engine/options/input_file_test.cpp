/*
 * Tests of the session's opening of an input file. Each test writes small clips with the clip
 * generator into a temporary folder, sets session fields as options would, calls OpenInputFile and
 * checks what the session took from the file and which fields it cleared. The tests expect the
 * per-file options (codec names, channel, rate emulation, forced formats) to be cleared after each
 * open, whether or not it succeeds, while source facts such as frame size change only when a file
 * opens. Start time and timestamp offset become one offset per input, and the total output
 * duration in milliseconds follows the longest input.
 */
#include "engine/session.h"
#include "tests/engine/options/option_session_fixture.h"
#include "tests/support/test_support.h"
#include "tools/clipgen/clip_generator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class InputFile : public optiontest::TOptionSession {
protected:
  // The file descriptions and encoder reports of the library are noise here.
  void SetUp() override {
    TOptionSession::SetUp();
    ff::av_log_set_level(AV_LOG_ERROR);
  }

  // The clip goes into Dir under the given name, so each test's clips stay apart from the others'.
  std::string WriteClip(const std::string& name, const clipgen::TClipSpec& spec) {
    const std::string path = Dir.File(name);
    clipgen::WriteClip(path, spec);
    return path;
  }

  // A short, cheap clip: tiny picture, PCM or no sound.
  static clipgen::TClipSpec SmallClip(double seconds) {
    // Video is off and the sound is 8 kHz mono 16-bit PCM: one second is 16000 bytes, so even the
    // 120-second clip stays under 2 MB.
    clipgen::TClipSpec spec;
    spec.Container = "mkv";
    spec.Video = false;
    spec.AudioCodec = "pcm_s16le";
    spec.SampleRate = 8000;
    spec.Channels = 1;
    spec.DurationSeconds = seconds;
    return spec;
  }

  // Gives the per-file options values that an open must consume (the codec
  // names too when the open is meant to fail: they force decoders).
  void SetPerFileOptions(bool withCodecNames) {
    if (withCodecNames) {
      Session.VideoCodecName = "mpeg4";
      Session.AudioCodecName = "mp2";
      Session.SubtitleCodecName = "dvdsub";
    }
    // Each value differs from its cleared value (0 or null), so ExpectPerFileOptionsReset can tell
    // a cleared field from one never set.
    Session.VideoChannel = 3;
    Session.RateEmu = 1;
    Session.ForcedOutputFormat = ff::av_guess_format("mpeg", nullptr, nullptr);
  }

  // Also checks ForcedInputFormat, which SetPerFileOptions never sets, so tests that force an
  // input format check its clearing too.
  void ExpectPerFileOptionsReset() const {
    EXPECT_EQ(Session.VideoCodecName, "");
    EXPECT_EQ(Session.AudioCodecName, "");
    EXPECT_EQ(Session.SubtitleCodecName, "");
    EXPECT_EQ(Session.VideoChannel, 0);
    EXPECT_EQ(Session.RateEmu, 0);
    EXPECT_EQ(Session.ForcedInputFormat, nullptr);
    EXPECT_EQ(Session.ForcedOutputFormat, nullptr);
  }

  testsupport::TTempDir Dir;
};

// What the clip generator is asked to write, and the codec ids it is expected to pick for the
// container, since the spec names no codec.
struct TContainerCase {
  const char* Container;
  const char* FileName;
  AVRational FrameRate;
  int SampleRate;
  int Channels;
  AVCodecID Video;
  AVCodecID Audio;
};

TEST_F(InputFile, ReadsStreamsSizesAndRatesOfEachContainer) {
  const TContainerCase cases[] = {
      {"mp4", "clip.mp4", {25, 1}, 44100, 2, AV_CODEC_ID_H264, AV_CODEC_ID_AAC},
      {"mpeg", "clip.mpg", {25, 1}, 48000, 2, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MP2},
      {"avi", "clip.avi", {30000, 1001}, 44100, 1, AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP3},
      {"ogg", "clip.ogv", {25, 1}, 22050, 1, AV_CODEC_ID_THEORA, AV_CODEC_ID_VORBIS},
      {"mkv", "clip.mkv", {30000, 1001}, 48000, 2, AV_CODEC_ID_H264, AV_CODEC_ID_AAC},
  };
  for (const TContainerCase& c : cases) {
    SCOPED_TRACE(c.Container);
    clipgen::TClipSpec spec;
    spec.Container = c.Container;
    spec.Width = 160;
    spec.Height = 120;
    spec.FrameRate = c.FrameRate;
    spec.SampleRate = c.SampleRate;
    spec.Channels = c.Channels;
    spec.DurationSeconds = 1.0;
    const std::string path = WriteClip(c.FileName, spec);

    // InputFileCount must be 1 on every pass, so Prepare is what lets one session open one new
    // file per case.
    Session.Prepare();
    SetPerFileOptions(false);
    ASSERT_TRUE(Session.OpenInputFile(path)) << Session.ErrorText;
    ExpectPerFileOptionsReset();
    ASSERT_EQ(Session.InputFileCount, 1);
    const engine::TInputFile& input = Session.InputFiles[0];
    // One codec context per stream, in the stream's order.
    ASSERT_EQ(input.Codecs.size(), input.Context->nb_streams);
    ASSERT_EQ(input.Context->nb_streams, 2u);
    for (unsigned s = 0; s < input.Context->nb_streams; ++s) {
      const AVStream& stream = *input.Context->streams[s];
      const AVCodecContext& codec = *input.Codecs[s];
      EXPECT_EQ(codec.codec_type, stream.codecpar->codec_type);
      EXPECT_EQ(codec.codec_id, stream.codecpar->codec_id);
      EXPECT_NE(codec.codec, nullptr) << "made for the stream's decoder";
      // The decoder's packet time base must equal the stream's, so packet timestamps are read in
      // the stream's own units.
      EXPECT_EQ(av_cmp_q(codec.pkt_timebase, stream.time_base), 0);
      EXPECT_EQ(codec.codec_id, codec.codec_type == AVMEDIA_TYPE_VIDEO ? c.Video : c.Audio);
    }
    EXPECT_EQ(Session.FrameWidth, 160);
    EXPECT_EQ(Session.FrameHeight, 120);
    EXPECT_EQ(Session.FramePixFmt, AV_PIX_FMT_YUV420P);
    // Compared as fractions, so 30000/1001 may not come back rounded to 30 or 2997/100.
    EXPECT_EQ(av_cmp_q(Session.FrameRate, c.FrameRate), 0)
        << Session.FrameRate.num << "/" << Session.FrameRate.den;
    EXPECT_EQ(Session.AudioSampleRate, c.SampleRate);
    EXPECT_EQ(Session.AudioChannels, c.Channels);
    // A one-second clip is 1000 ms; 100 ms either way is allowed.
    EXPECT_NEAR(Session.TotalOutputDuration, 1000, 100);
    // The offset moves each file's first timestamp to zero: a start_time of 500000 µs gives
    // -500000, and a file with no start time gets 0.
    EXPECT_EQ(Session.InputTsOffsets[0],
              -(input.Context->start_time == AV_NOPTS_VALUE ? 0 : input.Context->start_time));
  }
}

TEST_F(InputFile, KeepsTheLongestDurationOfAllInputs) {
  const std::string ninetySeconds = WriteClip("90.mkv", SmallClip(90));
  const std::string twoMinutes = WriteClip("120.mkv", SmallClip(120));
  ASSERT_TRUE(Session.OpenInputFile(ninetySeconds)) << Session.ErrorText;
  EXPECT_EQ(Session.TotalOutputDuration, 90000);
  ASSERT_TRUE(Session.OpenInputFile(twoMinutes)) << Session.ErrorText;
  EXPECT_EQ(Session.TotalOutputDuration, 120000);
  ASSERT_TRUE(Session.OpenInputFile(ninetySeconds)) << Session.ErrorText;
  EXPECT_EQ(Session.TotalOutputDuration, 120000) << "a shorter input never lowers it";
  // Opening the same path again still adds a new input each time.
  EXPECT_EQ(Session.InputFileCount, 3);
}

TEST_F(InputFile, RefusesBrokenInputsAndLeavesNoState) {
  const std::string missing = Dir.File("missing.mp4");
  const std::string text = Dir.File("notes.txt");
  std::ofstream(text) << "These are not the pictures you are looking for.\n";
  const std::string empty = Dir.File("empty.mp4");
  std::ofstream(empty).close();
  const std::string noise = Dir.File("noise.mp4");
  // 64 KiB of bytes that no demuxer recognises.
  clipgen::WriteRandomBytes(noise, 64 * 1024, 7);
  const std::string folder = Dir.File("folder.mp4");
  std::filesystem::create_directory(folder);

  // Each expected error begins with the path it refers to.
  const struct {
    std::string Path;
    std::string Error;
  } cases[] = {
      {missing, missing + ": no such file or directory"},
      {text, text + ": Unknown format"},
      {empty, empty + ": Unknown format"},
      {noise, noise + ": Unknown format"},
      {folder, folder + ": Error while opening file: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    // Only regular files have a size to compare; the missing path and the folder count as 0 and
    // are not checked afterwards.
    const auto sizeBefore = std::filesystem::is_regular_file(c.Path)
                                ? std::filesystem::file_size(c.Path)
                                : std::uintmax_t{0};
    // Set on every pass so it can be checked unchanged after the failed open.
    Session.FrameWidth = 640;
    SetPerFileOptions(true);
    EXPECT_FALSE(Session.OpenInputFile(c.Path));
    EXPECT_EQ(Session.ErrorText, c.Error);
    EXPECT_EQ(Session.InputFileCount, 0);
    // The first slot exists with no file open, and a failed open must leave no context in it.
    EXPECT_EQ(Session.InputFiles[0].Context, nullptr);
    EXPECT_EQ(Session.FrameWidth, 640) << "source facts are taken only from an opened file";
    // -1 marks an unknown length, which stays so when nothing opened.
    EXPECT_EQ(Session.TotalOutputDuration, -1);
    ExpectPerFileOptionsReset();
    if (std::filesystem::is_regular_file(c.Path)) {
      EXPECT_EQ(std::filesystem::file_size(c.Path), sizeBefore) << "inputs are never modified";
    }
  }
  // The failed open did not create the missing file.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(InputFile, ForcedDecoderNamesApplyToTheirStreams) {
  const std::string path = WriteClip("clip.mkv", SmallClip(0.5));
  // Forcing a big-endian PCM decoder on the little-endian clip: the forced name wins over what the
  // file says for the only stream, which is audio.
  Session.AudioCodecName = "pcm_s16be";
  ASSERT_TRUE(Session.OpenInputFile(path)) << Session.ErrorText;
  EXPECT_EQ(Session.InputFiles[0].Codecs[0]->codec_id, AV_CODEC_ID_PCM_S16BE);
  EXPECT_EQ(Session.AudioCodecName, "");
  // The name was consumed, so the second open uses the file's own codec again.
  ASSERT_TRUE(Session.OpenInputFile(path)) << Session.ErrorText;
  EXPECT_EQ(Session.InputFiles[1].Codecs[0]->codec_id, AV_CODEC_ID_PCM_S16LE);
}

TEST_F(InputFile, RefusesUnknownOrWrongDecoderNames) {
  const std::string path = WriteClip("clip.mkv", SmallClip(0.5));
  const struct {
    const char* Name;
    // Each case sets one option through this pointer: an unknown name, then decoders of the wrong
    // media type (audio for video, video for audio, video for subtitles).
    std::string* Field;
    const char* Error;
  } cases[] = {
      {"nosuchcodec", &Session.VideoCodecName, "Unknown decoder 'nosuchcodec'"},
      {"mp2", &Session.VideoCodecName, "Invalid decoder type 'mp2'"},
      {"h264", &Session.AudioCodecName, "Invalid decoder type 'h264'"},
      {"mpeg4", &Session.SubtitleCodecName, "Invalid decoder type 'mpeg4'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    *c.Field = c.Name;
    // Set on each pass so the clearing after a refused decoder covers it too.
    Session.RateEmu = 1;
    EXPECT_FALSE(Session.OpenInputFile(path));
    EXPECT_EQ(Session.ErrorText, c.Error);
    EXPECT_EQ(Session.InputFileCount, 0);
    ExpectPerFileOptionsReset();
  }
}

TEST_F(InputFile, RefusesTheTwentyFirstInput) {
  const std::string path = WriteClip("clip.mkv", SmallClip(0.2));
  // kMaxFiles inputs open; the expected message puts it at 20.
  for (int i = 0; i < engine::kMaxFiles; ++i)
    ASSERT_TRUE(Session.OpenInputFile(path)) << i << ": " << Session.ErrorText;
  // Set before the refused open to show that refusing a file still clears the per-file options.
  Session.AudioCodecName = "mp2";
  EXPECT_FALSE(Session.OpenInputFile(path));
  EXPECT_EQ(Session.ErrorText, "Too many input files: at most 20 can be opened");
  EXPECT_EQ(Session.InputFileCount, engine::kMaxFiles);
  EXPECT_EQ(Session.AudioCodecName, "");
  Session.FreeAll(); // every opened input is released once
}

TEST_F(InputFile, PassesCaptureSettingsToRawDemuxers) {
  // Raw files say nothing about themselves: size, format, rate and sound
  // layout come only from the options.
  const std::string video = Dir.File("frames.yuv");
  // One 160x120 YUV420P frame is 160 * 120 * 3 / 2 = 28800 bytes; five frames are 144000 bytes,
  // which at 10 frames a second gives the 500 ms checked below.
  clipgen::WriteRandomBytes(video, 160 * 120 * 3 / 2 * 5, 1);
  Session.ForcedInputFormat = ff::av_find_input_format("rawvideo");
  // Width 150 with 10 of left padding: the file is read as 160 = 150 + 10 wide, and FrameWidth is
  // 160 afterwards.
  Session.FrameWidth = 150;
  Session.PadLeft = 10;
  Session.FrameHeight = 120;
  Session.FramePixFmt = AV_PIX_FMT_YUV420P;
  Session.FrameRate = {10, 1};
  ASSERT_TRUE(Session.OpenInputFile(video)) << Session.ErrorText;
  EXPECT_EQ(Session.FrameWidth, 160);
  EXPECT_EQ(Session.FrameHeight, 120);
  EXPECT_EQ(av_cmp_q(Session.FrameRate, AVRational{10, 1}), 0);
  EXPECT_EQ(Session.TotalOutputDuration, 500);

  const std::string sound = Dir.File("sound.raw");
  // 8000 * 2 * 3 = 48000 bytes, one second of 16-bit samples at 8 kHz in three channels.
  clipgen::WriteRandomBytes(sound, 8000 * 2 * 3, 2);
  Session.ForcedInputFormat = ff::av_find_input_format("s16le");
  Session.AudioSampleRate = 8000;
  Session.AudioChannels = 3;
  ASSERT_TRUE(Session.OpenInputFile(sound)) << Session.ErrorText;
  EXPECT_EQ(Session.AudioSampleRate, 8000);
  EXPECT_EQ(Session.AudioChannels, 3);
  EXPECT_EQ(Session.InputFileCount, 2);

  // A demuxer found by probing keeps its own rate: the session's sound
  // settings always hold a value and are no capture request.
  // (Signed linear telephone audio, known by its extension: 8 kHz mono.)
  const std::string speech = Dir.File("speech.sln");
  clipgen::WriteRandomBytes(speech, 4000, 3);
  // Values unlike the sln format's, to show the probed demuxer's 8000 and 1 replace them.
  Session.AudioSampleRate = 44100;
  Session.AudioChannels = 2;
  ASSERT_TRUE(Session.OpenInputFile(speech)) << Session.ErrorText;
  EXPECT_STREQ(Session.InputFiles[2].Context->iformat->name, "sln");
  EXPECT_EQ(Session.AudioSampleRate, 8000);
  EXPECT_EQ(Session.AudioChannels, 1);
}

// Replaces every occurrence of `from` in a file by `to` (same length).
void PatchBytes(const std::string& path, const std::string& from, const std::string& to) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // Each search resumes at the replaced bytes; the offsets stay valid only because `to` has the
  // length of `from`.
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at))
    bytes.replace(at, from.size(), to);
  // The whole file is rewritten from memory, truncating what was there.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(InputFile, RealMediaNamesDecodeAsYuv420WhenTheProbeFoundNoPixelFormat) {
  clipgen::TClipSpec spec;
  spec.Container = "avi";
  spec.Audio = false;
  spec.Width = 64;
  spec.Height = 48;
  spec.DurationSeconds = 0.4;
  const std::string clip = WriteClip("clip.avi", spec);
  // A video stream of a codec nobody knows has no pixel format.
  PatchBytes(clip, "FMP4", "QQQQ");
  const struct {
    const char* Name;
    int PixelFormat;
  } cases[] = {
      {"clip.RM", AV_PIX_FMT_YUV420P}, {"clip.rmvb", AV_PIX_FMT_YUV420P},
      {"clip.r", AV_PIX_FMT_YUV420P},  {"clip.ram", AV_PIX_FMT_NONE},
      {"clip.avi", AV_PIX_FMT_NONE},   {"rm", AV_PIX_FMT_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Dir.File(c.Name);
    // The original clip already has the name clip.avi, so it is not copied onto itself.
    if (path != clip)
      std::filesystem::copy_file(clip, path);
    // Forcing the AVI demuxer lets the name vary without changing how the file is read; only the
    // pixel-format fallback depends on the name.
    Session.ForcedInputFormat = ff::av_find_input_format("avi");
    ASSERT_TRUE(Session.OpenInputFile(path)) << Session.ErrorText;
    EXPECT_EQ(Session.FramePixFmt, c.PixelFormat);
    // The fallback reaches both the session and the decoder context of the newest input.
    EXPECT_EQ(Session.InputFiles[Session.InputFileCount - 1].Codecs[0]->pix_fmt, c.PixelFormat);
  }
}

TEST_F(InputFile, DiscardsDisabledStreamTypes) {
  clipgen::TClipSpec spec = SmallClip(0.5);
  spec.Video = true;
  spec.Width = 64;
  spec.Height = 48;
  const std::string path = WriteClip("clip.mkv", spec);
  // Disabled audio discards all of each audio stream; VideoDiscard sets the discard level of each
  // video stream.
  Session.AudioDisable = 1;
  Session.VideoDiscard = AVDISCARD_NONKEY;
  ASSERT_TRUE(Session.OpenInputFile(path)) << Session.ErrorText;
  const AVFormatContext& input = *Session.InputFiles[0].Context;
  for (unsigned s = 0; s < input.nb_streams; ++s) {
    const AVStream& stream = *input.streams[s];
    EXPECT_EQ(stream.discard,
              stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? AVDISCARD_ALL : AVDISCARD_NONKEY);
  }
  // AudioDisable is still set, so every stream of the second input is discarded: these flags stay
  // across opens, unlike the per-file options.
  Session.VideoDisable = 1;
  ASSERT_TRUE(Session.OpenInputFile(path)) << Session.ErrorText;
  const AVFormatContext& second = *Session.InputFiles[1].Context;
  for (unsigned s = 0; s < second.nb_streams; ++s)
    EXPECT_EQ(second.streams[s]->discard, AVDISCARD_ALL);
}

TEST_F(InputFile, StartTimeIsConsumedByTheFirstInput) {
  clipgen::TClipSpec spec = SmallClip(2);
  spec.Container = "mpeg";
  spec.AudioCodec = "";
  spec.SampleRate = 32000;
  const std::string path = WriteClip("clip.mpg", spec);
  // One second of start time and a quarter-second offset, both in microseconds.
  Session.StartTime = 1000000;
  Session.InputTsOffset = 250000;
  ASSERT_TRUE(Session.OpenInputFile(path)) << Session.ErrorText;
  const int64_t fileStart = Session.InputFiles[0].Context->start_time;
  ASSERT_NE(fileStart, AV_NOPTS_VALUE);
  EXPECT_EQ(Session.StartTime, 0);
  // The first input consumes the start time: with a file start of 500000 µs the offset is 250000 -
  // 1500000 = -1250000.
  EXPECT_EQ(Session.InputTsOffsets[0], 250000 - (1000000 + fileStart));

  ASSERT_TRUE(Session.OpenInputFile(path)) << Session.ErrorText;
  EXPECT_EQ(Session.InputTsOffsets[1], 250000 - fileStart) << "the next input starts at 0";

  // With copied timestamps neither the start time nor the file's own start is subtracted.
  Session.CopyTs = true;
  Session.StartTime = 1000000;
  ASSERT_TRUE(Session.OpenInputFile(path)) << Session.ErrorText;
  EXPECT_EQ(Session.InputTsOffsets[2], 250000) << "copied timestamps keep the offset as given";
}

TEST_F(InputFile, SetStartPositionSeeksEveryInputAndShortensTheLength) {
  const std::string path = WriteClip("clip.mkv", SmallClip(2));
  // Before any input is opened, the length is still unknown.
  Session.SetStartPosition(std::chrono::milliseconds(1000));
  EXPECT_EQ(Session.TotalOutputDuration, -1) << "an unknown length stays unknown";

  ASSERT_TRUE(Session.OpenInputFile(path)) << Session.ErrorText;
  ASSERT_TRUE(Session.OpenInputFile(path)) << Session.ErrorText;
  const int before = Session.TotalOutputDuration;
  // Set after the opens: SetStartPosition computes the offsets of inputs already open from the
  // current InputTsOffset.
  Session.InputTsOffset = 40;
  Session.SetStartPosition(std::chrono::milliseconds(0));
  EXPECT_EQ(Session.TotalOutputDuration, before);

  Session.SetStartPosition(std::chrono::milliseconds(500));
  // 500 ms in the length becomes 500000 µs in each input's offset.
  EXPECT_EQ(Session.TotalOutputDuration, before - 500);
  for (int i = 0; i < 2; ++i) {
    const int64_t fileStart = Session.InputFiles[i].Context->start_time;
    EXPECT_EQ(Session.InputTsOffsets[i], 40 - (500000 + fileStart));
  }
  // The position is applied to the opened inputs at once, so no start time is left for a later
  // open.
  EXPECT_EQ(Session.StartTime, 0);

  // Forty minutes in microseconds does not fit 32 bits; the offset must not wrap.
  Session.SetStartPosition(std::chrono::milliseconds(2400000));
  EXPECT_EQ(Session.InputTsOffsets[0],
            40 - (INT64_C(2400000000) + Session.InputFiles[0].Context->start_time));
  EXPECT_EQ(Session.TotalOutputDuration, 0) << "never below zero";
}

} // namespace
