// Set-up of a run: which input stream feeds each output stream, the checks
// of maps and streams with their messages, stream-copy parameters, two-pass
// statistics files, meta-data maps and the session description of an
// RTP-only run.
#include "tests/engine/transcode_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace transcodetest {
namespace {

namespace fs = std::filesystem;

// Two outputs each ask for one copied video stream and drop audio ("an"); the mapping log shows
// the one input video stream #0.0 feeding stream 0 of output file 0 and stream 0 of output file 1,
// and each file then carries all 25 packets of the one-second clip.
TEST_F(TTranscodeTest, TwoOutputsOfOneTypeShareTheOnlyInputStream) {
  const std::string input = Clip("in.mp4", ClipOf("mp4", 1));
  OpenInput(input);
  CreateOutput(Dir.File("a.mkv"), "vcodec=copy\nan");
  CreateOutput(Dir.File("b.mkv"), "vcodec=copy\nan");
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(LinesStartingWith("  Stream #"),
            (std::vector<std::string>{"  Stream #0.0 -> #0.0", "  Stream #0.0 -> #1.0"}));
  for (const char* name : {"a.mkv", "b.mkv"}) {
    const testsupport::TMediaInfo out = testsupport::ProbeMedia(Dir.File(name));
    ASSERT_EQ(out.CountOf(AVMEDIA_TYPE_VIDEO), 1) << name;
    EXPECT_EQ(out.First(AVMEDIA_TYPE_VIDEO)->Packets, 25) << name;
  }
}

// A transport stream carries its streams in a program (id 1 by default):
// with a program id, the sources come from that program's list.
TEST_F(TTranscodeTest, ProgramIdChoosesStreamsOfThatProgram) {
  const std::string transport = Dir.File("in.ts");
  // The transport is made by copying both streams of the clip with the format forced to "mpegts",
  // so it holds a video and an audio stream in its program.
  CopyFile(Clip("in.mp4", ClipOf("mp4", 1)), transport, "f=mpegts\nvcodec=copy\nacodec=copy");
  // Program 1 exists and gives both sources; program 2 does not, so the first output stream, #0.0,
  // finds no source and the run is refused with that message.
  for (const auto& [programId, message] :
       {std::pair<int, std::string>{1, ""},
        std::pair<int, std::string>{2,
                                    "Could not find input stream matching output stream #0.0"}}) {
    SCOPED_TRACE(programId);
    Session.Prepare();
    Session.SetVerbosity(0);
    // Cleared so that the count of "  Stream #" lines covers only this iteration's run and not the
    // previous one's.
    LogLines.clear();
    OpenInput(transport, "programid=" + std::to_string(programId));
    CreateOutput(Dir.File("out.mkv"), kCopyAll);
    EXPECT_EQ(Run(), message);
    if (message.empty()) {
      EXPECT_EQ(LinesStartingWith("  Stream #").size(), 2u);
    }
  }
}

// One refused mapping: Name becomes the test's suffix through the naming lambda of the
// instantiation, Maps are appended to the session's stream maps, and Message is the error Run must
// return.
struct TMapCase {
  const char* Name;
  std::vector<engine::TStreamMap> Maps;
  const char* Message;
};

class TStreamMapChecks : public TTranscodeTest, public ::testing::WithParamInterface<TMapCase> {};

// The input has a video (#0.0) and an audio stream (#0.1); so has the output.
TEST_P(TStreamMapChecks, RefusesTheRunAndLeavesNoEmptyFile) {
  const TMapCase& c = GetParam();
  OpenInput(Clip("in.mp4", ClipOf("mp4", 1)));
  const std::string output = Dir.File("out.mkv");
  CreateOutput(output, kCopyAll);
  for (const engine::TStreamMap& map : c.Maps)
    Session.StreamMaps[Session.StreamMapCount++] = map;
  bool terminated = false;
  // The terminate callback must fire even when set-up refuses the run, so the flag shows that the
  // session still ends through its normal exit.
  Session.OnTerminate = [&](engine::TCustomFFmpegHlpr&) { terminated = true; };
  EXPECT_EQ(Run(), c.Message);
  EXPECT_TRUE(terminated);
  EXPECT_FALSE(Session.FinishedOk);
  // The refusal comes before the output file is created, so no empty file is left behind.
  EXPECT_FALSE(fs::exists(output));
}

// A map reads {input file, input stream, sync file, sync stream}: {0, 2, 0, 2} points one past the
// two input streams, {1, 0, 1, 0} names an input file that is not open, {0, 1, 1, 0} has a valid
// source but a sync in file 1, one map for two output streams fails the count check, and {0, 1, 0,
// 1} first sends the audio #0.1 to the video output #0.0.
INSTANTIATE_TEST_SUITE_P(
    Maps, TStreamMapChecks,
    ::testing::Values(
        TMapCase{"OnePastTheLastStream",
                 {{0, 0, 0, 0}, {0, 2, 0, 2}},
                 "Could not find input stream #0.2"},
        TMapCase{"MissingFile", {{1, 0, 1, 0}, {0, 1, 0, 1}}, "Could not find input stream #1.0"},
        TMapCase{
            "MissingSyncStream", {{0, 0, 0, 0}, {0, 1, 1, 0}}, "Could not find sync stream #1.0"},
        TMapCase{"CountDiffers",
                 {{0, 0, 0, 0}},
                 "Number of stream maps must match number of output streams"},
        TMapCase{"TypeMismatch",
                 {{0, 1, 0, 1}, {0, 0, 0, 0}},
                 "Codec type mismatch for mapping #0.1 -> #0.0"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TTranscodeTest, MapsChooseSourcesAndNameTheirSyncStream) {
  OpenInput(Clip("in.mp4", ClipOf("mp4", 1)));
  CreateOutput(Dir.File("out.mkv"), kCopyAll);
  // The video takes #0.1 as its sync stream; the audio's sync is itself, so only the video's
  // mapping line is followed by a " [sync #0.1]" line.
  Session.StreamMaps[0] = {0, 0, 0, 1};
  Session.StreamMaps[1] = {0, 1, 0, 1};
  Session.StreamMapCount = 2;
  ASSERT_EQ(Run(), "");
  std::vector<std::string> mapping;
  for (const auto& line : LogLines)
    if (line.second.rfind("  Stream", 0) == 0 || line.second.rfind(" [sync", 0) == 0)
      mapping.push_back(line.second);
  EXPECT_EQ(mapping, (std::vector<std::string>{"  Stream #0.0 -> #0.0", " [sync #0.1]",
                                               "  Stream #0.1 -> #0.1"}));
}

TEST_F(TTranscodeTest, OutputStreamChecks) {
  struct TCase {
    const char* Name;
    // Arrange opens the input and creates the output on the session handed in, so that each case
    // sets up its own way of failing.
    std::function<void(TTranscodeTest&)> Arrange;
    std::string Message;
  };
  const std::string input = Clip("in.mp4", ClipOf("mp4", 1));
  const TCase cases[] = {
      {"no stream in the output",
       [&](TTranscodeTest& t) {
         t.OpenInput(input);
         t.CreateOutput(t.Dir.File("out.mkv"), "vn\nan");
       },
       "Output file does not contain any stream"},
      {"no stream in the input (a file of texts only)",
       [&](TTranscodeTest& t) {
         // A file of meta-data texts alone opens as an input without any stream.
         testsupport::WriteTextFile(t.Dir.File("texts.txt"), ";FFMETADATA1\ntitle=x\n");
         t.OpenInput(t.Dir.File("texts.txt"));
         t.CreateOutput(t.Dir.File("out.mkv"), kCopyAll);
       },
       "The input file '" + Dir.File("texts.txt") + "' has no stream that can be read"},
      {"no program with that id",
       [&](TTranscodeTest& t) {
         t.OpenInput(input, "programid=7");
         t.CreateOutput(t.Dir.File("out.mkv"), kCopyAll);
       },
       "Could not find input stream matching output stream #0.0"},
      {"video copy with a picture hook",
       [&](TTranscodeTest& t) {
         t.OpenInput(input);
         t.CreateOutput(t.Dir.File("out.mkv"), kCopyAll);
         // Set after the output has been created, so the picture hook meets an output whose video
         // is copied.
         t.Session.UsingVhook = 1;
       },
       "-vcodec copy and -vhook are incompatible (frames are not decoded)"},
      {"codec the container cannot carry",
       [&](TTranscodeTest& t) {
         // Streams copied from an Ogg clip into MP4 make the writing of the header fail.
         t.OpenInput(t.Clip("in.ogg", ClipOf("ogg", 1)));
         t.CreateOutput(t.Dir.File("out.mp4"), kCopyAll);
       },
       "Could not write header for output file #0 (incorrect codec parameters ?)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from a freshly prepared session, so maps, outputs and flags from the case
    // before do not carry over.
    Session.Prepare();
    Session.SetVerbosity(0);
    c.Arrange(*this);
    EXPECT_EQ(Run(), c.Message);
    // Whichever output name a case uses, no file is left after the refusal.
    EXPECT_FALSE(fs::exists(Dir.File("out.mkv")));
    EXPECT_FALSE(fs::exists(Dir.File("out.mp4")));
  }
}

// The block align of each output stream as set-up left it, read when the
// mapping is logged (after the parameters, before the header).
std::vector<int> BlockAlignsAtMapping(TTranscodeTest& t) {
  std::vector<int> aligns;
  // The hook waits for the "Stream mapping:" line, which comes after the stream parameters are set
  // and before the header is written, and records the block align of every stream of the first
  // output file, in stream order.
  t.Session.OnLog = [&](engine::TCustomFFmpegHlpr& session, int, const std::string& text) {
    if (text != "Stream mapping:")
      return;
    const AVFormatContext& output = *session.OutputFiles[0].Context;
    for (unsigned s = 0; s < output.nb_streams; ++s)
      aligns.push_back(output.streams[s]->codecpar->block_align);
  };
  // The run must succeed, or the values read at the mapping would not belong to a completed
  // set-up.
  EXPECT_EQ(t.Run(), "");
  return aligns;
}

int& InputBlockAlign(TTranscodeTest& t) {
  // Stream 1 of the first input file; in the clips used here it is the audio stream, and the
  // caller changes its block align before the output is created.
  return t.Session.InputFiles[0].Context->streams[1]->codecpar->block_align;
}

// Some files say 1 for MP3 (a byte stream); copied, that becomes "no
// alignment". Other values are kept.
TEST_F(TTranscodeTest, CopiedMp3LosesOnlyABlockAlignOfOne) {
  const std::string input = Clip("in.avi", ClipOf("avi", 1)); // MPEG-4 and MP3
  // A given block align of 1 is written as 0, while 1152 passes through unchanged; the video
  // stream's value is 0 in both cases.
  for (const auto& [given, written] : {std::pair{1, 0}, std::pair{1152, 1152}}) {
    Session.Prepare();
    Session.SetVerbosity(0);
    OpenInput(input);
    InputBlockAlign(*this) = given;
    CreateOutput(Dir.File("out.mkv"), kCopyAll);
    EXPECT_EQ(BlockAlignsAtMapping(*this), (std::vector<int>{0, written})) << given;
  }
}

TEST_F(TTranscodeTest, CopiedAc3AlwaysGetsNoBlockAlign) {
  clipgen::TClipSpec spec = ClipOf("avi", 1);
  spec.AudioCodec = "ac3";
  OpenInput(Clip("in.avi", spec));
  // The AC3 source really does say more than 1, so the 0 expected below comes from the copy and
  // not from the source.
  ASSERT_GT(InputBlockAlign(*this), 1);
  CreateOutput(Dir.File("out.mkv"), kCopyAll);
  EXPECT_EQ(BlockAlignsAtMapping(*this), (std::vector<int>{0, 0}));
}

// Runs with the working folder set to `dir`, where the default statistics
// file names point.
class TWorkingFolder {
public:
  // Saves the current folder, then moves into dir; the destructor moves back, so later tests see
  // the folder they started in.
  explicit TWorkingFolder(const fs::path& dir) : Saved(fs::current_path()) {
    fs::current_path(dir);
  }
  ~TWorkingFolder() { fs::current_path(Saved); }

private:
  fs::path Saved;
};

// A 5.1 source into encoders that take at most two channels: a stereo
// downmix rather than a run that fails to open the encoder.
TEST_F(TTranscodeTest, SurroundSoundIsMixedDownForStereoEncoders) {
  clipgen::TClipSpec spec = ClipOf("mkv", 1);
  spec.Video = false;
  spec.Channels = 6;
  // Six channels at 48 kHz, audio only, so that each encoder below has to receive the downmix.
  spec.SampleRate = 48000;
  const std::string input = Clip("surround.mkv", spec);
  const struct {
    const char* Output;
    const char* Lines;
    const char* Codec;
  } cases[] = {{"out.mp3", "acodec=libmp3lame", "mp3"}, {"out.mp2", "acodec=mp2", "mp2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Output);
    Session.Prepare();
    Session.SetVerbosity(0);
    const std::string output = Dir.File(c.Output);
    CopyFile(input, output, c.Lines);
    const testsupport::TMediaInfo out = testsupport::ProbeMedia(output);
    const testsupport::TStreamInfo* audio = out.First(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->Codec, c.Codec);
    EXPECT_EQ(audio->Channels, 2);
    EXPECT_EQ(audio->SampleRate, 48000);
    EXPECT_NEAR(audio->DurationSeconds, 1.0, 0.1);
    // Two channels at the unchanged 48 kHz over about one second, with no decode errors, show a
    // downmix rather than a resampled or truncated stream.
    EXPECT_EQ(audio->DecodeErrors, 0);
  }
}

// Text subtitles turned into another text format: the encoder opens with
// the styles of its source's decoder, and every cue decodes.
TEST_F(TTranscodeTest, TextSubtitlesAreEncodedAgain) {
  const struct {
    const char* Container;
    const char* Output;
    const char* Encoder;
    const char* Codec; // as the probe names it
  } cases[] = {
      {"mkv", "text.mp4", "mov_text", "mov_text"},
      {"mp4", "text.mkv", "srt", "subrip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Output);
    Session.Prepare();
    Session.SetVerbosity(0);
    clipgen::TClipSpec spec = ClipOf(c.Container, 1);
    spec.Subtitles = true;
    const std::string input = Clip(std::string("in.") + c.Container, spec);
    const std::string output = Dir.File(c.Output);
    CopyFile(input, output, std::string(kCopyAll) + "\nscodec=" + c.Encoder);
    const testsupport::TMediaInfo out = testsupport::ProbeMedia(output);
    const testsupport::TStreamInfo* text = out.First(AVMEDIA_TYPE_SUBTITLE);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Codec, c.Codec);
    // Every cue of the source must reach the output: the count of decoded subtitle frames has to
    // match that of the input.
    EXPECT_EQ(text->DecodedFrames,
              testsupport::ProbeMedia(input).First(AVMEDIA_TYPE_SUBTITLE)->DecodedFrames);
    EXPECT_EQ(text->DecodeErrors, 0);
  }
}

TEST_F(TTranscodeTest, FirstPassStatisticsAreNamedAfterTheRunningStreamNumber) {
  TWorkingFolder folder(Dir.Path());
  OpenInput(Clip("in.mp4", ClipOf("mp4", 1)));
  CreateOutput(Dir.File("copy.mkv"), kCopyAll);     // output streams 0 and 1
  // The copy output takes running stream numbers 0 and 1, so the re-encoded video here is stream 2
  // overall even though it is stream 0 of its own file.
  CreateOutput(Dir.File("pass.avi"), "pass=1\nan"); // output stream 2, re-encoded
  ASSERT_EQ(Run(), "");
  // No "-0" log shows that the file is named after the running number, 2, and not after the
  // stream's index within its file.
  EXPECT_FALSE(fs::exists(Dir.File("ffmpeg2pass-0.log")));
  ASSERT_TRUE(fs::exists(Dir.File("ffmpeg2pass-2.log")));
  EXPECT_GT(fs::file_size(Dir.File("ffmpeg2pass-2.log")), 0u);
}

TEST_F(TTranscodeTest, SecondPassReadsTheNamedStatistics) {
  const std::string input = Clip("in.mp4", ClipOf("mp4", 1));
  const std::string stats = Dir.File("stats");
  OpenInput(input);
  CreateOutput(Dir.File("first.avi"), "pass=1\nan\npasslogfile=" + stats);
  ASSERT_EQ(Run(), "");
  // The statistics file is the given prefix plus "-" plus the stream number, here 0, the only
  // stream since "an" drops the audio.
  ASSERT_TRUE(fs::exists(stats + "-0.log"));

  Session.Prepare();
  Session.SetVerbosity(0);
  OpenInput(input);
  CreateOutput(Dir.File("second.avi"), "pass=2\nan\npasslogfile=" + stats);
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(testsupport::ProbeMedia(Dir.File("second.avi")).First(AVMEDIA_TYPE_VIDEO)->DecodeErrors,
            0);

  Session.Prepare();
  Session.SetVerbosity(0);
  OpenInput(input);
  CreateOutput(Dir.File("third.avi"), "pass=2\nan\npasslogfile=" + Dir.File("missing"));
  // A second pass whose prefix names no existing log is refused with the open failure, which
  // carries the full name it tried.
  EXPECT_EQ(Run(), "creat open fail: " + Dir.File("missing") + "-0.log");

  // An empty log (a first pass that was stopped, or any empty file of that
  // name) is refused before an encoder reads it.
  for (const std::string& text : {std::string(), std::string(1, '\0') + "frame"}) {
    Session.Prepare();
    Session.SetVerbosity(0);
    testsupport::WriteTextFile(Dir.File("empty-0.log"), text);
    OpenInput(input);
    CreateOutput(Dir.File("fourth.avi"), "pass=2\nan\npasslogfile=" + Dir.File("empty"));
    EXPECT_EQ(Run(), "The two-pass log file '" + Dir.File("empty") +
                         "-0.log' holds no statistics; run the first pass first");
    EXPECT_FALSE(fs::exists(Dir.File("fourth.avi")));
  }
}

TEST_F(TTranscodeTest, MetaDataMapsCopyTheFileTexts) {
  const std::string titled = Dir.File("titled.mkv");
  OpenInput(Clip("in.mp4", ClipOf("mp4", 1)));
  // The first run writes a file with a title and a comment, which the second run then maps.
  CreateOutput(titled, "vcodec=copy\nacodec=copy\ntitle=Harbour at dawn\ncomment=take 2");
  ASSERT_EQ(Run(), "");

  Session.Prepare();
  Session.SetVerbosity(0);
  OpenInput(titled);
  const std::string output = Dir.File("out.mkv");
  CreateOutput(output, kCopyAll);
  // A meta-data map reads {output file, input file}, as the messages of the check below show; {0,
  // 0} copies the texts of input 0 into output 0.
  Session.MetaDataMaps[Session.MetaDataMapCount++] = {0, 0};
  ASSERT_EQ(Run(), "");
  const medialib::TInputContextPtr written = OpenMedia(output);
  const AVDictionary* metadata = written->metadata;
  const AVDictionaryEntry* title = ff::av_dict_get(metadata, "title", nullptr, 0);
  const AVDictionaryEntry* comment = ff::av_dict_get(metadata, "comment", nullptr, 0);
  ASSERT_TRUE(title && comment);
  EXPECT_STREQ(title->value, "Harbour at dawn");
  EXPECT_STREQ(comment->value, "take 2");
}

TEST_F(TTranscodeTest, MetaDataMapChecks) {
  const std::string input = Clip("in.mp4", ClipOf("mp4", 1));
  const std::pair<engine::TMetaDataMap, const char*> cases[] = {
      {{1, 0}, "Invalid output file index 1 map_meta_data(1,0)"},
      {{0, 3}, "Invalid input file index 3 map_meta_data(0,3)"},
  };
  for (const auto& [map, message] : cases) {
    Session.Prepare();
    Session.SetVerbosity(0);
    OpenInput(input);
    CreateOutput(Dir.File("out.mkv"), kCopyAll);
    Session.MetaDataMaps[Session.MetaDataMapCount++] = map;
    EXPECT_EQ(Run(), message);
  }
}

// A bound UDP socket on the loopback that takes the RTP packets of a run.
class TUdpSink {
public:
  TUdpSink() : Socket(socket(AF_INET, SOCK_DGRAM, 0)) {
    // The zeroed address leaves port 0, so bind takes any free port on the loopback, and
    // getsockname reads back which port that was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Any failing step, from creating the socket onward, throws, so a test never runs against a
    // port that is not bound.
    if (Socket < 0 || bind(Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(Socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no UDP socket on the loopback");
    Port = ntohs(address.sin_port);
  }
  ~TUdpSink() { close(Socket); }
  std::string Url() const { return "rtp://127.0.0.1:" + std::to_string(Port); }

private:
  int Socket;
  int Port = 0;
};

TEST_F(TTranscodeTest, RtpOnlyOutputLogsItsSessionDescription) {
  clipgen::TClipSpec spec = ClipOf("mp4", 1);
  // Audio is left out, so the RTP output has a single video stream.
  spec.Audio = false;
  const std::string input = Clip("in.mp4", spec);
  TUdpSink sink;
  OpenInput(input);
  CreateOutput(sink.Url(), "f=rtp\nvcodec=copy");
  ASSERT_EQ(Run(), "");
  const std::vector<std::string> sdp = LinesStartingWith("SDP: ");
  ASSERT_EQ(sdp.size(), 1u);
  // Exactly one description is logged, prefixed "SDP: " and starting with its version line, and it
  // holds a video media section.
  EXPECT_EQ(sdp[0].rfind("SDP: v=0", 0), 0u) << sdp[0];
  EXPECT_NE(sdp[0].find("m=video"), std::string::npos) << sdp[0];

  // With any other format beside it, there is no description.
  Session.Prepare();
  Session.SetVerbosity(0);
  LogLines.clear();
  OpenInput(input);
  CreateOutput(sink.Url(), "f=rtp\nvcodec=copy");
  // A second output in Matroska beside the RTP one is enough to suppress the description.
  CreateOutput(Dir.File("out.mkv"), "vcodec=copy");
  ASSERT_EQ(Run(), "");
  EXPECT_TRUE(LinesStartingWith("SDP: ").empty());
}

} // namespace
} // namespace transcodetest
