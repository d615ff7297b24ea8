// Every encoder an AVI page offers makes what it says: each choice converts
// a clip into an AVI file with that encoder's stream (and the tag players
// know it by), which our engine decodes and GStreamer reads.
#include "converter/av_converter.h"
#include "platform/event_loop.h"
#include "profiles/option_model.h"
#include "tests/support/gstreamer_check.h"
#include "tests/support/media_probe.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

// One encoder choice: the option box and item to select, and what the output stream must carry.
// Width and Height are the expected picture size, 160x120 unless the encoder changes it.
struct TChoiceCase {
  const char* TestName;
  std::string_view Box, Item;
  std::string_view Codec; // as the libraries name the stream's codec
  std::string_view Tag;   // the AVI tag; empty: not checked
  int Width = 160, Height = 120;
};

// gtest prints parameters through this, so failures name the case as box=item.
void PrintTo(const TChoiceCase& c, std::ostream* os) {
  *os << c.Box << "=" << c.Item;
}

// Reads a four-byte codec tag as text, lowest byte first: bytes 'X','V','I','D' from low to high
// give "XVID".
std::string TagText(uint32_t tag) {
  std::string text;
  for (int i = 0; i < 4; ++i)
    text += static_cast<char>((tag >> (8 * i)) & 0xFF);
  return text;
}

class AviEncoderChoice : public ::testing::TestWithParam<TChoiceCase> {};

TEST_P(AviEncoderChoice, MakesItsOwnStream) {
  const TChoiceCase& c = GetParam();
  testsupport::LoadLibrariesOrFail();
  testsupport::TTempDir in, out;
  clipgen::TClipSpec spec = testsupport::SmallClip("mp4");
  // A 0.4 second clip keeps each conversion short.
  spec.DurationSeconds = 0.4;
  const std::string source = testsupport::MakeClip(in, "choice.mp4", spec);

  platform::TEventLoop loop;
  converter::TAVConverter converter{loop};
  ASSERT_TRUE(converter.LoadLibraries("", true)) << converter.LastError();
  bool finished = false, closed = false;
  // A negative index sets closed, which ends the wait below; a task's own index records its done
  // flag.
  converter.SetOnTerminate([&](int index, bool done) {
    if (index >= 0)
      finished = done;
    else
      closed = true;
  });
  profiles::TOptionModel model;
  model.ChooseOutputFolder(out.Path().string());
  model.SelectFormat("avi");
  // An empty answer means the item was found in the box and selected.
  ASSERT_EQ(model.SelectItem(c.Box, c.Item), "");
  const int index = converter.AddTask(source);
  ASSERT_GE(index, 0) << converter.LastError();
  // The model is given the task's source before it builds the output options.
  model.SetSource(converter.TaskSource(index));
  const converter::TOutputOptions options = model.BuildOutputOptions(model.FormatName());
  ASSERT_TRUE(converter.SetTaskOutput(index, options.FileName, options)) << converter.LastError();
  converter.Start(0);
  // Drives the loop on this thread until closed is set, giving up after two minutes.
  ASSERT_TRUE(loop.RunUntil([&] { return closed; }, 120s));
  ASSERT_TRUE(finished);

  const testsupport::TMediaInfo media = testsupport::ProbeMedia(options.FileName);
  // The box decides what is checked: the video box checks the first video stream, the others the
  // first audio stream.
  const bool video = c.Box == "aviVideoEncoder";
  const testsupport::TStreamInfo* stream =
      media.First(video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Codec, c.Codec);
  if (!c.Tag.empty()) {
    EXPECT_EQ(TagText(stream->CodecTag), c.Tag);
  }
  EXPECT_GT(stream->DecodedFrames, 0);
  EXPECT_EQ(stream->DecodeErrors, 0);
  if (video) {
    EXPECT_EQ(stream->Width, c.Width);
    EXPECT_EQ(stream->Height, c.Height);
  }
  // An empty verdict means GStreamer read the file without complaint.
  const std::string verdict = testsupport::GStreamerVerdict(options.FileName, 2, -1, 0);
  EXPECT_TRUE(verdict.empty()) << verdict;
}

// clang-format off
const TChoiceCase kChoices[] = {
    {"VideoAuto", "aviVideoEncoder", "Auto", "mpeg4", "FMP4"},
    {"Divx", "aviVideoEncoder", "Divx", "mpeg4", "DIVX"},
    {"Xvid", "aviVideoEncoder", "Xvid", "mpeg4", "XVID"},
    {"X264", "aviVideoEncoder", "X264", "h264", "H264"},
    {"H264", "aviVideoEncoder", "H264", "h264", "H264"},
    {"MsMpeg4", "aviVideoEncoder", "Ms-mpeg4", "msmpeg4v3", "MP43"},
    {"MsMpeg4v2", "aviVideoEncoder", "Ms-mpeg4v2", "msmpeg4v2", "MP42"},
    // H.263 codes five sizes: the picture keeps its shape in the nearest.
    {"H263", "aviVideoEncoder", "H263", "h263", "H263", 176, 144},
    // H.263+ codes any size (in fours), read back as H.263.
    {"H263p", "aviVideoEncoder", "H263p", "h263", "H263"},
    {"Huffyuv", "aviVideoEncoder", "huffYUV", "huffyuv", "HFYU"},
    {"MotionJpeg", "aviVideoEncoder", "M-JPEG", "mjpeg", "MJPG"},
    {"Flv", "aviVideoEncoder", "Flv", "flv1", "FLV1"},
    {"AudioAuto", "aviAudioEncoder", "Auto", "mp3", ""},
    {"Aac", "aviAudioEncoder", "AAC", "aac", ""},
    {"Ac3", "aviAudioEncoder", "AC3", "ac3", ""},
    {"Mp3", "aviAudioEncoder", "MP3", "mp3", ""},
    {"Wav", "aviAudioEncoder", "Wav", "pcm_s16le", ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(EveryChoice, AviEncoderChoice, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return info.param.TestName; });

} // namespace
