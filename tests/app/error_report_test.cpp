/*
 * Tests how a failure becomes the text and kind shown to the user. WithFullStop appends '.' only
 * when a message's last character compares above '.'. DescribeError takes an exception_ptr: the
 * engine's exceptions become ekEngine, and every other throw becomes ekOther.
 */
#include "app/error_report.h"
#include "engine/ffmpeg_exception.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using app::TErrorKind;

// '?' is 0x3F and '.' is 0x2E, so the rule appends a stop after a question mark. An empty message
// gets nothing added.
TEST(ErrorReport, FullStopOnlyAfterCharactersThatSortAfterIt) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"Must supply at least one input file", "Must supply at least one input file."},
      {"Done.", "Done."},
      {"Stop!", "Stop!"},                // '!' sorts before '.'
      {"Size in MB,", "Size in MB,"},    // ',' too
      {"Ratio 4/3", "Ratio 4/3."},       // '3' after
      {"Is it open?", "Is it open?."},   // '?' after, so the rule adds one
      {"Fichier vidé", "Fichier vidé."}, // a UTF-8 byte sorts after it
      {"", ""},
  };
  for (const auto& c : cases) {
    // Streaming the message names the failing case.
    EXPECT_EQ(app::WithFullStop(c.message), c.shown) << c.message;
  }
}

TEST(ErrorReport, EngineErrorsAreWarningsAndOthersErrors) {
  const auto engineError = app::DescribeError(
      std::make_exception_ptr(engine::FFMpegException("Must supply at least one input file")));
  EXPECT_EQ(engineError.Text, "Must supply at least one input file.");
  EXPECT_EQ(engineError.Kind, TErrorKind::ekEngine);

  const auto otherError =
      app::DescribeError(std::make_exception_ptr(std::runtime_error("Disk full!")));
  // The text is kept as it is because '!' sorts before '.'.
  EXPECT_EQ(otherError.Text, "Disk full!");
  EXPECT_EQ(otherError.Kind, TErrorKind::ekOther);

  // A thrown int is not a std::exception, so there is no message to read: the expected text is the
  // generic one.
  const auto unknown = app::DescribeError(std::make_exception_ptr(42));
  EXPECT_EQ(unknown.Text, "Unknown error.");
  EXPECT_EQ(unknown.Kind, TErrorKind::ekOther);
}

} // namespace
