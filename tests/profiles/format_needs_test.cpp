// A format that needs what the file lacks says so in the product's words
// when the job is set up, and nothing is written: disc formats need a
// picture, a PSP file a picture and sound.
#include "converter/av_converter.h"
#include "platform/event_loop.h"
#include "profiles/option_model.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// One refusal: which streams the generated source has, the format chosen, and the exact error text
// expected.
struct TNeedCase {
  const char* TestName;
  bool Picture, Sound; // what the source has
  std::string_view Format;
  std::string_view Message;
};

// Lets gtest print a failing parameter by its format name alone.
void PrintTo(const TNeedCase& c, std::ostream* os) {
  *os << "'" << c.Format << "'";
}

class FormatNeeds : public ::testing::TestWithParam<TNeedCase> {};

// Builds a 0.2 s clip with only the streams the case allows, then builds output options through
// the model exactly as a job would.
TEST_P(FormatNeeds, RefusedBeforeAnythingIsWritten) {
  const TNeedCase& c = GetParam();
  testsupport::LoadLibrariesOrFail();
  testsupport::TTempDir in, out;
  clipgen::TClipSpec spec = testsupport::SmallClip("mp4");
  spec.DurationSeconds = 0.2;
  spec.Video = c.Picture;
  spec.Audio = c.Sound;
  const std::string source = testsupport::MakeClip(in, "talk.mp4", spec);

  platform::TEventLoop loop;
  converter::TAVConverter converter{loop};
  ASSERT_TRUE(converter.LoadLibraries("", true)) << converter.LastError();
  profiles::TOptionModel model;
  model.ChooseOutputFolder(out.Path().string());
  model.SelectFormat(c.Format);
  const int index = converter.AddTask(source);
  ASSERT_GE(index, 0) << converter.LastError();
  model.SetSource(converter.TaskSource(index));
  const converter::TOutputOptions options = model.BuildOutputOptions(model.FormatName());

  // The refusal must come from SetTaskOutput itself, before Start is ever called.
  EXPECT_FALSE(converter.SetTaskOutput(index, options.FileName, options));
  // The message must match word for word; an empty format is refused with the DVD wording.
  EXPECT_EQ(converter.LastError(), c.Message);
  // The output folder was empty when created, so anything found here was written by the refused
  // job.
  EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
}

// clang-format off
const TNeedCase kNeeds[] = {
    {"SoundOnlyToVcd", false, true, "vcd", "A VCD needs a picture: the input has none"},
    {"SoundOnlyToSvcd", false, true, "svcd", "An SVCD needs a picture: the input has none"},
    {"SoundOnlyToDvd", false, true, "dvd", "A DVD needs a picture: the input has none"},
    {"SoundOnlyToOther", false, true, "", "A DVD needs a picture: the input has none"},
    {"SoundOnlyToPsp", false, true, "psp", "A PSP file needs a picture and sound: the input has no picture"},
    {"PictureOnlyToPsp", true, false, "psp", "A PSP file needs a picture and sound: the input has no sound"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(WhatTheFileLacks, FormatNeeds, ::testing::ValuesIn(kNeeds),
                         [](const auto& info) { return info.param.TestName; });

} // namespace
