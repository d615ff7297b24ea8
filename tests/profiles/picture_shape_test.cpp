// What a viewer sees keeps the picture's shape in every format with a frame
// of its own (3GP, iPod, VCD, SVCD, DVD, OTHEN, RM10): square-pixel sources
// of four shapes go through the road a job takes, and the shape of the
// picture in the output (the coloured part of its first frame, times the
// pixel shape the file declares) is measured by our engine and by
// GStreamer. A shape chosen in the Aspect box wins over the source's.
#include "converter/av_converter.h"
#include "medialib/ff.h"
#include "platform/event_loop.h"
#include "profiles/option_model.h"
#include "tests/support/first_picture.h"
#include "tests/support/gst_discoverer.h"
#include "tests/support/gstreamer_check.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace {

using namespace std::chrono_literals;
using converter::TLogLevel;

// A clip of the size whose pictures declare no pixel shape, with sound
// (GStreamer describes no stream of a file none of whose streams it can
// decode), made once per size.
const std::string& SourceClip(int width, int height) {
  static testsupport::TTempDir dir;
  static std::map<std::pair<int, int>, std::string> clips;
  const std::pair key{width, height};
  if (!clips.contains(key)) {
    clipgen::TClipSpec spec = testsupport::SmallClip("mp4");
    spec.Width = width;
    spec.Height = height;
    spec.DurationSeconds = 0.4;
    spec.DeclaresPixelShape = false;
    const std::string folder = dir.File(std::to_string(width) + "x" + std::to_string(height));
    std::filesystem::create_directory(folder);
    clips[key] = folder + "/shape.mp4";
    clipgen::WriteClip(clips[key], spec);
  }
  return clips[key];
}

// Where a picture's colours are: the test pattern has strong colour all
// over, padding has none. A row (or column) is part of the picture when a
// twentieth of its samples are clearly coloured.
struct TPictureBox {
  int Width = 0, Height = 0;
};

TPictureBox ColouredBox(int width, int height, const std::function<int(int, int)>& colourAt) {
  auto span = [](int count, int across, const std::function<bool(int, int)>& coloured) {
    int first = -1, last = -1;
    for (int i = 0; i < count; ++i) {
      int hits = 0;
      for (int j = 0; j < across; ++j)
        hits += coloured(i, j) ? 1 : 0;
      if (hits * 20 > across) {
        first = first < 0 ? i : first;
        last = i;
      }
    }
    return first < 0 ? 0 : last - first + 1;
  };
  constexpr int kColoured = 40; // |U - 128| + |V - 128|
  return {span(width, height, [&](int x, int y) { return colourAt(x, y) > kColoured; }),
          span(height, width, [&](int y, int x) { return colourAt(x, y) > kColoured; })};
}

// A file's shapes as a reader shows them: the whole frame, and the picture
// in its first frame.
struct TShownShape {
  double Frame = 0;
  double Picture = 0; // 0: the reader decodes no picture of the file
};

// As our libraries decode the first frame.
TShownShape ShapeByEngine(const std::string& path) {
  const medialib::TFramePtr frame = testsupport::DecodeFirstPicture(path);
  const AVPixFmtDescriptor* format =
      ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  EXPECT_TRUE(format && (format->flags & AV_PIX_FMT_FLAG_PLANAR) && format->nb_components == 3);
  const int shiftW = format->log2_chroma_w, shiftH = format->log2_chroma_h;
  const TPictureBox box =
      ColouredBox(AV_CEIL_RSHIFT(frame->width, shiftW), AV_CEIL_RSHIFT(frame->height, shiftH),
                  [&](int x, int y) {
                    return std::abs(frame->data[1][y * frame->linesize[1] + x] - 128) +
                           std::abs(frame->data[2][y * frame->linesize[2] + x] - 128);
                  });
  const AVRational pixel = frame->sample_aspect_ratio;
  const double pixelShape = pixel.num > 0 && pixel.den > 0 ? av_q2d(pixel) : 1.0;
  return {frame->width * pixelShape / frame->height,
          box.Height > 0 ? (box.Width << shiftW) * pixelShape / (box.Height << shiftH) : 0};
}

// The same by GStreamer: the pixel shape its demuxers and parsers find, and
// the picture in the first frame it decodes. It has no decoder of its own
// for H.263, MPEG-4 Part 2 and RealVideo: for those only the frame's shape
// is its opinion.
TShownShape ShapeByGStreamer(const std::string& path) {
  const testsupport::TDiscoveredMedia media = testsupport::DiscoverWithGStreamer(path);
  TShownShape shape;
  for (const testsupport::TDiscoveredStream& stream : media.Streams)
    if (stream.Video && stream.Height > 0)
      shape.Frame = stream.Width * stream.PixelAspect / stream.Height;
  EXPECT_GT(shape.Frame, 0) << media.Report;
  if (shape.Frame <= 0 || media.MissingDecoders > 0)
    return shape;
  const auto& video = *std::ranges::find_if(media.Streams, &testsupport::TDiscoveredStream::Video);
  const testsupport::TGstPicture picture =
      testsupport::FirstPictureWithGStreamer(path, video.Width, video.Height);
  EXPECT_FALSE(picture.Y.empty()) << picture.Output;
  if (picture.Y.empty())
    return shape;
  const TPictureBox box = ColouredBox(picture.Width, picture.Height, [&](int x, int y) {
    const size_t at = static_cast<size_t>(y) * picture.Stride + x;
    return std::abs(picture.U[at] - 128) + std::abs(picture.V[at] - 128);
  });
  shape.Picture = box.Height > 0 ? box.Width * video.PixelAspect / box.Height : 0;
  return shape;
}

struct TShapeCase {
  const char* TestName;
  int SourceWidth, SourceHeight;
  std::string_view Format;
  std::string_view Aspect = {}; // the Aspect box's choice; empty: not touched
  double Shape = 0;             // the shape a viewer should see; 0: the source's
};

void PrintTo(const TShapeCase& c, std::ostream* os) {
  *os << c.SourceWidth << "x" << c.SourceHeight << " to '" << c.Format << "'";
}

class PictureShape : public ::testing::TestWithParam<TShapeCase> {
protected:
  void SetUp() override {
    testsupport::LoadLibrariesOrFail();
    ASSERT_TRUE(Converter.LoadLibraries("", true)) << Converter.LastError();
    Converter.SetOnLog([this](int, TLogLevel level, std::string msg) {
      if (level == TLogLevel::llError)
        Errors += msg;
    });
    Converter.SetOnTerminate([this](int index, bool finished) {
      if (index >= 0)
        TaskFinished = finished;
      else
        RunClosed = true;
    });
  }

  std::string Convert(profiles::TOptionModel& model, const std::string& input) {
    const int index = Converter.AddTask(input);
    EXPECT_GE(index, 0) << Converter.LastError();
    model.SetSource(Converter.TaskSource(index));
    const converter::TOutputOptions options = model.BuildOutputOptions(model.FormatName());
    EXPECT_TRUE(Converter.SetTaskOutput(index, options.FileName, options)) << Converter.LastError();
    Converter.Start(0);
    EXPECT_TRUE(Loop.RunUntil([&] { return RunClosed; }, 120s));
    EXPECT_TRUE(TaskFinished) << Errors;
    return options.FileName;
  }

  platform::TEventLoop Loop;
  testsupport::TTempDir Out;
  std::string Errors;
  bool TaskFinished = false, RunClosed = false;
  converter::TAVConverter Converter{Loop};
};

TEST_P(PictureShape, ViewerSeesTheSourceShapeOrTheChosenOne) {
  const TShapeCase& c = GetParam();
  profiles::TOptionModel model;
  model.ChooseOutputFolder(Out.Path().string());
  model.SelectFormat(c.Format);
  if (c.Format == "ipod") {
    ASSERT_EQ(model.SelectItem("ipodoptionitem", "MP3G4 QVGA/192kbps"), "");
  }
  if (!c.Aspect.empty()) {
    const profiles::TBox* box = model.ShownPage().FindBox(profiles::TBoxKind::bkAspectRatio);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(model.SelectItem(box->Name, c.Aspect), "");
  }
  const std::string output = Convert(model, SourceClip(c.SourceWidth, c.SourceHeight));
  ASSERT_TRUE(TaskFinished);

  const double wanted = c.Shape > 0 ? c.Shape : static_cast<double>(c.SourceWidth) / c.SourceHeight;
  const double tolerance = wanted * 0.02;
  const TShownShape engine = ShapeByEngine(output);
  EXPECT_NEAR(engine.Picture, wanted, tolerance) << "as our engine reads it";
  const TShownShape gst = ShapeByGStreamer(output);
  if (gst.Picture > 0) {
    EXPECT_NEAR(gst.Picture, wanted, tolerance) << "as GStreamer reads it";
  } else {
    // What it can tell: the frame is shown as our engine shows it.
    EXPECT_NEAR(gst.Frame, engine.Frame, engine.Frame * 0.02) << "the frame, as GStreamer reads it";
  }
}

constexpr double k4By3 = 4.0 / 3, k16By9 = 16.0 / 9;

// clang-format off
const TShapeCase kShapes[] = {
    {"WideTo3gp", 320, 180, "3gp"},
    {"SquareTo3gp", 240, 240, "3gp"},
    {"WideToIpod", 320, 180, "ipod"},
    {"SquareToIpod", 240, 240, "ipod"},
    {"WideToVcd", 320, 180, "vcd"},
    {"SquareToVcd", 240, 240, "vcd"},
    {"WideToSvcd", 320, 180, "svcd"},
    {"TallToSvcd", 80, 240, "svcd"},
    {"FourByThreeToDvd", 320, 240, "dvd"},
    {"WideToDvd", 320, 180, "dvd"},
    {"SquareToDvd", 240, 240, "dvd"},
    {"TallToOther", 80, 240, ""},
    {"FourByThreeToRm10", 160, 120, "rm10"},
    {"WideToRm10", 320, 180, "rm10"},
    // Scaled down within what RealVideo 1.0 can code.
    {"FullHdToRm10", 1920, 1080, "rm10"},
    // The Aspect box's choice is what a viewer sees.
    {"ChosenWideInAvi", 320, 240, "avi", "16:9", k16By9},
    {"ChosenWideInVcd", 320, 240, "vcd", "16:9", k16By9},
    {"ChosenFourByThreeInDvd", 320, 180, "dvd", "4:3", k4By3},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(FixedFrames, PictureShape, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return info.param.TestName; });

} // namespace
