// kvconvert run as a program by a test: generated clips in a temporary
// folder, the program started with its own settings and data folders, its
// standard output read as JSON events.
#pragma once

#include "tests/support/gst_discoverer.h"
#include "tests/support/media_probe.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kvtest {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "Usage: kvconvert [options] FILE...\nRun 'kvconvert --help' for the options, 'kvconvert "
    "--list-formats' for the formats and their choices.\n";

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Every line of standard output as a JSON object; a line that is not one
// fails the test.
inline std::vector<QJsonObject> JsonEvents(const std::string& out) {
  std::vector<QJsonObject> events;
  for (const std::string& line : Lines(out)) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_TRUE(document.isObject()) << error.errorString().toStdString() << ": " << line;
    events.push_back(document.object());
  }
  return events;
}

inline std::vector<std::string> EventNames(const std::vector<QJsonObject>& events) {
  std::vector<std::string> names;
  for (const QJsonObject& event : events)
    names.push_back(event.value("event").toString().toStdString());
  return names;
}

class KvConvert : public ::testing::Test {
protected:
  void SetUp() override { testsupport::LoadLibrariesOrFail(); }

  // A clip of `seconds` at 160x120.
  std::string Clip(const std::string& name, const std::string& container, double seconds = 1) {
    clipgen::TClipSpec spec = testsupport::SmallClip(container);
    spec.DurationSeconds = seconds;
    return testsupport::MakeClip(Dir, name, spec);
  }

  // Starts the program with its own settings file and data folder.
  std::unique_ptr<testsupport::TProgramRun> Start(const std::vector<std::string>& arguments) {
    return std::make_unique<testsupport::TProgramRun>(
        KV_CONVERT_PROGRAM, arguments,
        std::map<std::string, std::string>{{"XDG_CONFIG_HOME", Dir.File("config")},
                                           {"XDG_DATA_HOME", Dir.File("data")}});
  }
  int Run(const std::vector<std::string>& arguments) {
    const auto run = Start(arguments);
    const int status = run->Finish();
    Out = run->Out;
    Err = run->Err;
    return status;
  }

  // The output decodes through our reader without an error, and GStreamer
  // reads it as well.
  void ExpectDecodes(const std::string& path) {
    const testsupport::TMediaInfo info = testsupport::ProbeMedia(path);
    ASSERT_FALSE(info.Streams.empty()) << path;
    for (const testsupport::TStreamInfo& stream : info.Streams)
      EXPECT_EQ(stream.DecodeErrors, 0) << path << " " << stream.Codec;
    const testsupport::TDiscoveredMedia media = testsupport::DiscoverWithGStreamer(path);
    EXPECT_TRUE(media.Read) << media.Report;
  }

  testsupport::TTempDir Dir;
  const std::string OutDir = Dir.File("out");
  std::string Out, Err;
};

} // namespace kvtest
