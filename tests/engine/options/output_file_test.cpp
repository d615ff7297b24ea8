/*
 * Tests how the session turns its pending options into a new output file entry when
 * CreateOutputFile is called. The fixture can open a small generated clip as input, and each test
 * sets session fields before one or more CreateOutputFile calls. It then checks the newest entry
 * in OutputFiles: its streams, codec contexts, muxer context, metadata and muxer options. It also
 * checks which pending options were reset afterwards. Failing calls are checked through ErrorText
 * and ExpectNothingLeft, and no call is expected to write a file to disk.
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

namespace fs = std::filesystem;

// Fixture that adds a temporary directory and input generation to the base option session, whose
// Session object every test drives.
class OutputFile : public optiontest::TOptionSession {
protected:
  // The file descriptions and encoder reports of the library are noise here.
  void SetUp() override {
    TOptionSession::SetUp();
    // Runs after the base SetUp, so this level is the one in force while each test body runs.
    ff::av_log_set_level(AV_LOG_ERROR);
  }

  // Opens a small generated clip as the session's input.
  void OpenInput(bool video, bool audio, const std::string& name = "input.mkv") {
    // A tiny, short clip keeps generation fast; the audio fields give a mono 8000 Hz stream that
    // the stream-copy test checks again.
    clipgen::TClipSpec spec;
    spec.Container = "mkv";
    spec.Video = video;
    spec.Audio = audio;
    spec.Width = 64;
    spec.Height = 48;
    spec.AudioCodec = "pcm_s16le";
    spec.SampleRate = 8000;
    spec.Channels = 1;
    spec.DurationSeconds = 0.4;
    const std::string path = Dir.File(name);
    clipgen::WriteClip(path, spec);
    // A fatal assertion inside a void helper ends only the helper, so a failed open does not by
    // itself stop the calling test.
    ASSERT_TRUE(Session.OpenInputFile(path)) << Session.ErrorText;
  }

  // The media types of an output's streams, in order, with their codec ids.
  static std::vector<std::pair<AVMediaType, AVCodecID>> StreamsOf(const engine::TOutputFile& o) {
    // Each stream's Codec is dereferenced, so every stream setup must already hold a codec
    // context.
    std::vector<std::pair<AVMediaType, AVCodecID>> streams;
    for (const engine::TOutputStreamSetup& s : o.Streams)
      streams.emplace_back(s.Codec->codec_type, s.Codec->codec_id);
    return streams;
  }

  // Creates one output with a video stream and gives its codec context.
  const AVCodecContext& CreateVideoOutput(const std::string& name) {
    // EXPECT rather than ASSERT because a fatal gtest assertion needs a void function, and this
    // one returns a reference.
    EXPECT_TRUE(Session.CreateOutputFile(Dir.File(name))) << Session.ErrorText;
    // A value-initialised context returned when nothing was created, so the caller's field checks
    // fail instead of reading a missing entry.
    static const AVCodecContext none{};
    if (Session.OutputFileCount == 0 || Session.OutputFiles[0].Streams.empty())
      return none;
    // The newest output's first stream: after the second call in VideoEncoderSettings this is
    // OutputFiles[1].
    return *Session.OutputFiles[Session.OutputFileCount - 1].Streams[0].Codec;
  }

  // A failed creation leaves no entry, no file and no pending options.
  void ExpectNothingLeft(const std::string& path) const {
    // Only slot 0 is inspected, so this holds only when no output was created earlier in the test
    // or the session was prepared again.
    EXPECT_EQ(Session.OutputFileCount, 0);
    EXPECT_EQ(Session.OutputFiles[0].Context, nullptr);
    EXPECT_TRUE(Session.OutputFiles[0].Streams.empty());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Session.ForcedOutputFormat, nullptr);
    // Pending options must be cleared even when creation fails, so a test sets one before failing
    // to show it was consumed.
    EXPECT_EQ(Session.VideoCodecName, "");
    EXPECT_EQ(Session.VideoStreamCopy, 0);
  }

  // gtest builds a new fixture object for each test, so each test has its own Dir.
  testsupport::TTempDir Dir;
};

using TStreams = std::vector<std::pair<AVMediaType, AVCodecID>>;

TEST_F(OutputFile, GuessesTheFormatFromTheNameAndCreatesItsDefaultStreams) {
  const struct {
    const char* Name;
    const char* Format;
    TStreams Streams;
  } cases[] = {
      {"out.mp4",
       "mp4",
       {{AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264}, {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC}}},
      {"out.mpg",
       "mpeg",
       {{AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG1VIDEO}, {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2}}},
      {"out.avi",
       "avi",
       {{AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG4}, {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP3}}},
      {"out.mkv",
       "matroska",
       {{AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264},
        {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_VORBIS},
        {AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_ASS}}},
      {"out.wav", "wav", {{AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_S16LE}}},
      // The MP3 muxer's default picture codec is for cover art only.
      {"out.mp3", "mp3", {{AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Resets the session between cases so each case's output lands in slot 0 and the count check
    // below holds.
    Session.Prepare();
    const std::string path = Dir.File(c.Name);
    ASSERT_TRUE(Session.CreateOutputFile(path)) << Session.ErrorText;
    ASSERT_EQ(Session.OutputFileCount, 1);
    const engine::TOutputFile& output = Session.OutputFiles[0];
    EXPECT_STREQ(output.Context->oformat->name, c.Format);
    EXPECT_EQ(StreamsOf(output), c.Streams);
    // Both stream lists are indexed by the same s below, so their sizes must match first.
    ASSERT_EQ(output.Context->nb_streams, output.Streams.size());
    const bool globalHeaders = output.Context->oformat->flags & AVFMT_GLOBALHEADER;
    for (unsigned s = 0; s < output.Context->nb_streams; ++s) {
      const AVCodecContext& codec = *output.Streams[s].Codec;
      EXPECT_EQ(output.Context->streams[s]->codecpar->codec_type, codec.codec_type);
      // Subtitle streams are left out of the global-header check; audio and video must follow the
      // muxer's AVFMT_GLOBALHEADER flag.
      if (codec.codec_type != AVMEDIA_TYPE_SUBTITLE) {
        EXPECT_EQ(static_cast<bool>(codec.flags & AV_CODEC_FLAG_GLOBAL_HEADER), globalHeaders);
      }
    }
    EXPECT_FALSE(fs::exists(path)) << "a run puts the file in place when it succeeds";
    // Freeing an output that was never run must not leave the file behind.
    Session.FreeAll();
    EXPECT_FALSE(fs::exists(path)) << "an output never written leaves nothing";
  }
}

TEST_F(OutputFile, ForcedFormatWinsOverTheNameAndIsConsumed) {
  // Both forced formats are set so the test can show that one output creation clears both of them.
  Session.ForcedOutputFormat = ff::av_guess_format("mpeg", nullptr, nullptr);
  Session.ForcedInputFormat = ff::av_find_input_format("mpeg");
  ASSERT_TRUE(Session.CreateOutputFile(Dir.File("out.mp4"))) << Session.ErrorText;
  EXPECT_STREQ(Session.OutputFiles[0].Context->oformat->name, "mpeg");
  EXPECT_EQ(Session.ForcedOutputFormat, nullptr);
  EXPECT_EQ(Session.ForcedInputFormat, nullptr);
  // With the forced format consumed, the second output goes back to guessing from its .mp4 name.
  ASSERT_TRUE(Session.CreateOutputFile(Dir.File("second.mp4"))) << Session.ErrorText;
  EXPECT_STREQ(Session.OutputFiles[1].Context->oformat->name, "mp4");
}

TEST_F(OutputFile, UnknownExtensionFails) {
  const std::string path = Dir.File("out.nosuchformat");
  // A pending codec name is set so ExpectNothingLeft can show it is cleared even when the format
  // guess fails early.
  Session.VideoCodecName = "mpeg4";
  EXPECT_FALSE(Session.CreateOutputFile(path));
  EXPECT_EQ(Session.ErrorText, "Unable to find a suitable output format for '" + path + "'");
  ExpectNothingLeft(path);
}

TEST_F(OutputFile, StreamsFollowTheInputsMediaTypes) {
  OpenInput(true, false);
  ASSERT_TRUE(Session.CreateOutputFile(Dir.File("out.mp4"))) << Session.ErrorText;
  EXPECT_EQ(StreamsOf(Session.OutputFiles[0]), (TStreams{{AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264}}))
      << "an input without sound gives an output without sound";
}

// An odd picture size of the source becomes whole colour samples of the
// encoder's format (libx264 refuses 161x121 in 4:2:0); a format without
// subsampled colour keeps it. RealVideo 1.0 takes whole macroblocks only.
TEST_F(OutputFile, OddSourceSizesAreRoundedToWholeColourSamples) {
  const struct {
    const char* Codec;
    const char* PixelFormat;
    int Width, Height;
  } cases[] = {{"libx264", "yuv420p", 160, 120},
               {"mpeg4", "yuv420p", 160, 120},
               {"rawvideo", "rgb24", 161, 121},
               {"rv10", "yuv420p", 160, 112}};
  // Traced: 161x121 in yuv420p rounds down to 160x120, rgb24 keeps 161x121, and rv10 goes to whole
  // 16-pixel macroblocks, 160x112.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Codec);
    // Set again for every case, so each output starts from the same odd size whatever the previous
    // creation left behind.
    Session.FrameWidth = 161;
    Session.FrameHeight = 121;
    Session.SetVideoCodec(c.Codec);
    Session.SetPixFmt(c.PixelFormat);
    // Without audio the only stream is video, so Streams[0] below is the picture stream; it is set
    // per case because creation consumes it.
    Session.AudioDisable = 1;
    ASSERT_TRUE(Session.CreateOutputFile(Dir.File(std::string(c.Codec) + ".mkv")))
        << Session.ErrorText;
    // Outputs pile up across cases, so the newest one is at OutputFileCount - 1.
    const AVCodecContext& video =
        *Session.OutputFiles[Session.OutputFileCount - 1].Streams[0].Codec;
    EXPECT_EQ(video.width, c.Width);
    EXPECT_EQ(video.height, c.Height);
  }
}

TEST_F(OutputFile, AudioDisableDropsAudioForOneOutputOnly) {
  OpenInput(true, true);
  Session.AudioDisable = 1;
  Session.AudioCodecName = "mp2";
  Session.AudioLanguage = "fra";
  // The mp2 codec and language are set but never used, since audio is dropped; the checks after
  // this show all three options are cleared together.
  ASSERT_TRUE(Session.CreateOutputFile(Dir.File("silent.mpg"))) << Session.ErrorText;
  EXPECT_EQ(StreamsOf(Session.OutputFiles[0]),
            (TStreams{{AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG1VIDEO}}));
  EXPECT_EQ(Session.AudioDisable, 0);
  EXPECT_EQ(Session.AudioCodecName, "");
  EXPECT_EQ(Session.AudioLanguage, "");

  // The second output again gets audio, with the MPEG muxer's default mp2 codec.
  ASSERT_TRUE(Session.CreateOutputFile(Dir.File("sound.mpg"))) << Session.ErrorText;
  EXPECT_EQ(StreamsOf(Session.OutputFiles[1]),
            (TStreams{{AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG1VIDEO},
                      {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2}}));
}

TEST_F(OutputFile, StreamCopyKeepsATypedContextAndIsConsumed) {
  OpenInput(true, true);
  Session.VideoStreamCopy = 1;
  Session.AudioStreamCopy = 1;
  Session.AudioLanguage = "english";
  ASSERT_TRUE(Session.CreateOutputFile(Dir.File("copy.mkv"))) << Session.ErrorText;
  const engine::TOutputFile& output = Session.OutputFiles[0];
  ASSERT_EQ(output.Streams.size(), 2u);
  EXPECT_TRUE(output.Streams[0].StreamCopy);
  EXPECT_EQ(output.Streams[0].Codec->codec_type, AVMEDIA_TYPE_VIDEO);
  EXPECT_TRUE(output.Streams[1].StreamCopy);
  EXPECT_EQ(output.Streams[1].Codec->codec_type, AVMEDIA_TYPE_AUDIO);
  // The copied audio context takes the input's layout and rate from OpenInput: one channel at 8000
  // Hz.
  EXPECT_EQ(output.Streams[1].Codec->ch_layout.nb_channels, 1);
  EXPECT_EQ(output.Streams[1].Codec->sample_rate, 8000);
  const AVDictionaryEntry* language =
      ff::av_dict_get(output.Context->streams[1]->metadata, "language", nullptr, 0);
  ASSERT_NE(language, nullptr);
  // The test expects the full language name to be stored as its three-letter code.
  EXPECT_STREQ(language->value, "eng");
  EXPECT_EQ(Session.VideoStreamCopy, 0);
  EXPECT_EQ(Session.AudioStreamCopy, 0);

  ASSERT_TRUE(Session.CreateOutputFile(Dir.File("encoded.mkv"))) << Session.ErrorText;
  // Stream copy was consumed by the first output, so this one encodes.
  EXPECT_FALSE(Session.OutputFiles[1].Streams[0].StreamCopy);
}

TEST_F(OutputFile, VideoEncoderSettings) {
  OpenInput(true, true);
  Session.FramePixFmt = AV_PIX_FMT_RGB24; // not one mpeg2video takes
  Session.FrameAspectRatio = 16.0f / 9.0f;
  // Traced: the 64x48 input plus 8 rows top and bottom gives 64x64.
  Session.PadTop = Session.PadBottom = 8;
  Session.VideoQScale = 4;
  Session.DoPsnr = 1;
  Session.DoPass = 2;
  Session.IntraOnly = 1;
  Session.IntraMatrix.assign(64, 17);
  Session.InterMatrix.assign(64, 19);
  Session.VideoGlobalHeader = 3; // global and local headers, whatever the container wants
  Session.VideoCodecName = "mpeg2video";
  const AVCodecContext& codec = CreateVideoOutput("out.mpg");
  EXPECT_TRUE(codec.flags & AV_CODEC_FLAG_GLOBAL_HEADER);
  EXPECT_TRUE(codec.flags2 & AV_CODEC_FLAG2_LOCAL_HEADER);
  EXPECT_EQ(codec.codec_id, AV_CODEC_ID_MPEG2VIDEO);
  EXPECT_EQ(codec.width, 64);
  EXPECT_EQ(codec.height, 64);
  EXPECT_EQ(codec.pix_fmt, AV_PIX_FMT_YUV420P) << "the encoder's first listed format";
  // 16:9 shown on 64x64 samples: each sample is 16/9 wide.
  EXPECT_EQ(codec.sample_aspect_ratio.num, 16);
  EXPECT_EQ(codec.sample_aspect_ratio.den, 9);
  // IntraOnly is expected to give a GOP size of 0.
  EXPECT_EQ(codec.gop_size, 0);
  EXPECT_TRUE(codec.flags & AV_CODEC_FLAG_QSCALE);
  // The quantiser scale is stored in lambda units: 4 times FF_QP2LAMBDA, on both the codec and the
  // stream setup.
  EXPECT_EQ(codec.global_quality, 4 * FF_QP2LAMBDA);
  EXPECT_FLOAT_EQ(Session.OutputFiles[0].Streams[0].Quality, 4 * FF_QP2LAMBDA);
  EXPECT_TRUE(codec.flags & AV_CODEC_FLAG_PSNR);
  EXPECT_TRUE(codec.flags & AV_CODEC_FLAG_PASS2);
  EXPECT_FALSE(codec.flags & AV_CODEC_FLAG_PASS1);
  ASSERT_NE(codec.intra_matrix, nullptr);
  ASSERT_NE(codec.inter_matrix, nullptr);
  EXPECT_EQ(codec.intra_matrix[63], 17);
  EXPECT_EQ(codec.inter_matrix[0], 19);
  EXPECT_EQ(codec.max_qdiff, 3);
  // The initial buffer fill is expected to be three quarters of the buffer size.
  EXPECT_EQ(codec.rc_initial_buffer_occupancy, codec.rc_buffer_size * 3 / 4);

  // Each output owns its own copy of the matrices.
  Session.VideoCodecName = "mpeg2video";
  const AVCodecContext& second = CreateVideoOutput("second.mpg");
  EXPECT_NE(second.intra_matrix, codec.intra_matrix);
  // Frees both outputs, each with its own matrices.
  Session.FreeAll();
}

// Traced: mpeg2video has a fixed rate list, so 31/1 snaps to 30 and an unset rate gives 25; mpeg4
// keeps 30000/1001; the time base is the rate's inverse.
TEST_F(OutputFile, FrameRateIsTheNearestOneTheEncoderLists) {
  OpenInput(true, false);
  const struct {
    const char* Codec;
    AVRational Wanted;
    AVRational TimeBase;
  } cases[] = {
      {"mpeg2video", {30000, 1001}, {1001, 30000}},
      {"mpeg2video", {31, 1}, {1, 30}},
      {"mpeg2video", {0, 0}, {1, 25}},
      {"mpeg4", {30000, 1001}, {1001, 30000}},
      {"mpeg4", {0, 0}, {1, 25}},
  };
  // Gives each output its own file name, since the outputs pile up.
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Codec) + " " + std::to_string(c.Wanted.num));
    Session.FrameRate = c.Wanted;
    Session.VideoCodecName = c.Codec;
    const AVCodecContext& codec = CreateVideoOutput("out" + std::to_string(index++) + ".avi");
    EXPECT_EQ(codec.time_base.num, c.TimeBase.num);
    EXPECT_EQ(codec.time_base.den, c.TimeBase.den);
  }
}

TEST_F(OutputFile, RateControlOverrides) {
  OpenInput(true, false);
  // Groups of start,end,q are split by '/'; a positive q is a fixed qscale with quality factor 1.
  Session.VideoRcOverride = "0,100,5/101,200,-50";
  const AVCodecContext& codec = CreateVideoOutput("out.avi");
  ASSERT_EQ(codec.rc_override_count, 2);
  EXPECT_EQ(codec.rc_override[0].start_frame, 0);
  EXPECT_EQ(codec.rc_override[0].end_frame, 100);
  EXPECT_EQ(codec.rc_override[0].qscale, 5);
  EXPECT_FLOAT_EQ(codec.rc_override[0].quality_factor, 1.0f);
  EXPECT_EQ(codec.rc_override[1].start_frame, 101);
  EXPECT_EQ(codec.rc_override[1].end_frame, 200);
  EXPECT_EQ(codec.rc_override[1].qscale, 0);
  // Traced: q of -50 gives qscale 0 and quality factor 50/100 = 0.5.
  EXPECT_FLOAT_EQ(codec.rc_override[1].quality_factor, 0.5f);
  Session.FreeAll();

  // Each string is missing a field, has an empty start or ends in an empty group, and each must
  // fail the same way.
  for (const char* broken : {"0,100", "0", ",100,5", "0,100,5/"}) {
    SCOPED_TRACE(broken);
    // Prepare before each case keeps ExpectNothingLeft's slot-0 checks valid.
    Session.Prepare();
    OpenInput(true, false);
    Session.VideoRcOverride = broken;
    Session.VideoCodecName = "mpeg4";
    const std::string path = Dir.File("broken.avi");
    EXPECT_FALSE(Session.CreateOutputFile(path));
    EXPECT_EQ(Session.ErrorText, "new_video_stream fail: error parsing rc_override");
    ExpectNothingLeft(path);
  }
}

TEST_F(OutputFile, EncoderLookupFailuresNameTheStream) {
  const struct {
    // A pointer to the session field lets one loop set and then check the audio, video or subtitle
    // codec name.
    std::string* Field;
    const char* Name;
    const char* Error;
  } cases[] = {
      {&Session.VideoCodecName, "nosuchcodec",
       "new_video_stream fail: Unknown encoder 'nosuchcodec'"},
      {&Session.AudioCodecName, "mpeg4", "new_audio_stream fail: Invalid encoder type 'mpeg4'"},
      {&Session.SubtitleCodecName, "mp2", "new_subtitle_stream fail: Invalid encoder type 'mp2'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    *c.Field = c.Name;
    const std::string path = Dir.File("out.mkv");
    EXPECT_FALSE(Session.CreateOutputFile(path));
    EXPECT_EQ(Session.ErrorText, c.Error);
    ExpectNothingLeft(path);
    // The bad name is consumed, so the next case starts without it.
    EXPECT_EQ(*c.Field, "");
  }
}

TEST_F(OutputFile, MetadataAndMuxerSettings) {
  Session.Title = "A title";
  Session.Author = "Someone";
  Session.Genre = "Noise";
  Session.Year = 2008;
  Session.Track = 3;
  Session.RecTimestamp =
      std::chrono::sys_seconds(std::chrono::seconds(1700000000)); // 2023-11-14 22:13:20 UTC
  Session.MuxPreload = 0.5f;
  Session.MuxMaxDelay = 0.25f;
  Session.PrivateFormatOptions.Set("muxrate", "10080000");
  ASSERT_TRUE(Session.CreateOutputFile(Dir.File("out.mpg"))) << Session.ErrorText;
  const engine::TOutputFile& output = Session.OutputFiles[0];
  const struct {
    const char* Key;
    const char* Value;
  } expected[] = {{"title", "A title"},
                  {"artist", "Someone"},
                  {"author", "Someone"},
                  {"genre", "Noise"},
                  {"date", "2008"},
                  {"track", "3"},
                  {"creation_time", "2023-11-14T22:13:20.000000Z"}};
  for (const auto& e : expected) {
    const AVDictionaryEntry* entry = ff::av_dict_get(output.Context->metadata, e.Key, nullptr, 0);
    ASSERT_NE(entry, nullptr) << e.Key;
    EXPECT_STREQ(entry->value, e.Value);
  }
  // No comment was set, so none must be written.
  EXPECT_EQ(ff::av_dict_get(output.Context->metadata, "comment", nullptr, 0), nullptr);
  // Traced: 0.25 s of maximum delay becomes 250000 microseconds, and 0.5 s of preload becomes the
  // muxer option "500000".
  EXPECT_EQ(output.Context->max_delay, 250000);
  EXPECT_STREQ(output.MuxerOptions.Get("preload"), "500000");
  EXPECT_STREQ(output.MuxerOptions.Get("muxrate"), "10080000");
}

TEST_F(OutputFile, PendingFormatOptionsReachTheContext) {
  // A library option set before creation is expected to reach the new context's packet_size.
  ASSERT_TRUE(Session.SetLibraryOption("packetsize", "2324"));
  ASSERT_TRUE(Session.CreateOutputFile(Dir.File("out.mpg"))) << Session.ErrorText;
  EXPECT_EQ(Session.OutputFiles[0].Context->packet_size, 2324u);
}

TEST_F(OutputFile, ImageSequenceNameNeedsANumber) {
  const std::string path = Dir.File("frames.jpg");
  // An image muxer name without a number pattern is refused, and nothing is left behind.
  EXPECT_FALSE(Session.CreateOutputFile(path));
  EXPECT_EQ(Session.ErrorText, path + ": Incorrect image filename syntax.\r\n"
                                      "Use '%d' to specify the image number:\r\n"
                                      "  for img1.jpg, img2.jpg, ..., use 'img%d.jpg';\r\n"
                                      "  for img001.jpg, img002.jpg, ..., use 'img%03d.jpg'.");
  ExpectNothingLeft(path);

  // A %03d pattern is accepted and picks the image2 muxer.
  ASSERT_TRUE(Session.CreateOutputFile(Dir.File("frame%03d.jpg"))) << Session.ErrorText;
  EXPECT_STREQ(Session.OutputFiles[0].Context->oformat->name, "image2");
}

TEST_F(OutputFile, MissingFolderFailsAndCreatesNothing) {
  const std::string path = Dir.File("no/such/folder/out.mp4");
  EXPECT_FALSE(Session.CreateOutputFile(path));
  EXPECT_EQ(Session.ErrorText, "Could not open '" + path + "': the folder '" +
                                   Dir.File("no/such/folder") + "' does not exist");
  ExpectNothingLeft(path);
  // Creation must not make the missing folders either.
  EXPECT_FALSE(fs::exists(Dir.File("no")));
}

TEST_F(OutputFile, ExistingFileIsReplacedButNeverAnInput) {
  const std::string path = Dir.File("existing.mp4");
  std::ofstream(path) << "old content";
  ASSERT_TRUE(Session.CreateOutputFile(path)) << Session.ErrorText;
  // 11 is the length of "old content": creating the output has not replaced the file.
  EXPECT_EQ(fs::file_size(path), 11u) << "only a finished run replaces it";

  // A failure before the file is opened leaves an existing file alone.
  const std::string other = Dir.File("other.mp4");
  std::ofstream(other) << "keep me";
  Session.AudioCodecName = "nosuchcodec";
  EXPECT_FALSE(Session.CreateOutputFile(other));
  // 7 is the length of "keep me": the bad audio codec fails before the file is touched.
  EXPECT_EQ(fs::file_size(other), 7u);

  OpenInput(true, true, "source.mkv");
  const std::string source = Dir.File("source.mkv");
  const auto size = fs::file_size(source);
  // Also when the name goes through the library's file protocol.
  for (const std::string& name : {source, "file:" + source}) {
    EXPECT_FALSE(Session.CreateOutputFile(name));
    EXPECT_EQ(Session.ErrorText,
              "Could not open '" + name + "': it is the input file '" + source + "'");
  }
  EXPECT_EQ(fs::file_size(source), size);
  // Only the first creation in this test succeeded.
  EXPECT_EQ(Session.OutputFileCount, 1);
}

TEST_F(OutputFile, RefusesTheTwentyFirstOutput) {
  for (int i = 0; i < engine::kMaxFiles; ++i)
    ASSERT_TRUE(Session.CreateOutputFile(Dir.File("out" + std::to_string(i) + ".wav")))
        << Session.ErrorText;
  const std::string path = Dir.File("one-too-many.wav");
  // A pending option is set so the test can show that the refusal still consumes it.
  Session.AudioDisable = 1;
  EXPECT_FALSE(Session.CreateOutputFile(path));
  EXPECT_EQ(Session.ErrorText, "Too many output files: at most 20 can be created");
  EXPECT_EQ(Session.OutputFileCount, engine::kMaxFiles);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Session.AudioDisable, 0);
}

} // namespace
