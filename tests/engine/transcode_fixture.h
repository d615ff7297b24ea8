// A session set up the way the converter does it (Prepare, verbosity, input
// option lines, input, output option lines, output, Start), with its log
// lines and progress events recorded, for the transcode tests.
#pragma once

#include "engine/session.h"
#include "medialib/ff.h"
#include "medialib/media_library.h"
#include "tests/support/media_probe.h"
#include "tests/support/test_support.h"
#include "tools/clipgen/clip_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace transcodetest {

// Stream copy of everything the output carries.
inline const char kCopyAll[] = "vcodec=copy\nacodec=copy";

// A clip of `container`'s codecs at 320x240, 25 fps, stereo 44.1 kHz.
inline clipgen::TClipSpec ClipOf(const std::string& container, double seconds = 2.0) {
  clipgen::TClipSpec spec;
  spec.Container = container;
  spec.DurationSeconds = seconds;
  return spec;
}

// A file opened again through the libraries, for what the probe does not
// report (metadata, packet flags).
inline medialib::TInputContextPtr OpenMedia(const std::string& path) {
  AVFormatContext* context = nullptr;
  if (ff::avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
    throw std::runtime_error("cannot open " + path);
  medialib::TInputContextPtr owner(context);
  if (ff::avformat_find_stream_info(context, nullptr) < 0)
    throw std::runtime_error("cannot probe " + path);
  return owner;
}

// Its helpers are public so that tables of cases can drive them.
class TTranscodeTest : public ::testing::Test {
public:
  void SetUp() override {
    testsupport::LoadLibrariesOrFail();
    SavedLibraryLevel = ff::av_log_get_level();
    SavedThreshold = medialib::LogThreshold();
    Session.Prepare();
    Session.SetVerbosity(0);
    Session.OnLog = [this](engine::TCustomFFmpegHlpr&, int level, const std::string& text) {
      std::lock_guard lock(EventLock);
      LogLines.emplace_back(level, text);
    };
  }

  void TearDown() override {
    ff::av_log_set_level(SavedLibraryLevel);
    medialib::SetLogThreshold(SavedThreshold);
  }

  std::string Clip(const std::string& name, const clipgen::TClipSpec& spec) {
    const std::string path = Dir.File(name);
    clipgen::WriteClip(path, spec);
    return path;
  }

  void OpenInput(const std::string& path, const std::string& lines = "") {
    Session.ApplyOptionLines(lines);
    ASSERT_TRUE(Session.OpenInputFile(path)) << Session.ErrorText;
  }

  void CreateOutput(const std::string& path, const std::string& lines = "") {
    Session.ApplyOptionLines(lines);
    ASSERT_TRUE(Session.CreateOutputFile(path)) << Session.ErrorText;
  }

  void RecordProgress() {
    Session.OnProgress = [this](engine::TCustomFFmpegHlpr&,
                                const engine::TProgressRecord& progress) {
      std::lock_guard lock(EventLock);
      Progress.push_back(progress);
    };
  }

  // Runs on this thread; the message of the exception that ended the run,
  // or "" when it ended normally.
  std::string Run() {
    try {
      Session.Start(false, platform::TConvertPriority::tpNormal);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }

  // One input copied into one output; the run must end normally.
  void CopyFile(const std::string& input, const std::string& output,
                const std::string& outputLines = kCopyAll) {
    OpenInput(input);
    CreateOutput(output, outputLines);
    ASSERT_EQ(Run(), "");
    ASSERT_TRUE(Session.FinishedOk);
  }

  bool Logged(const std::string& text) const {
    return std::any_of(LogLines.begin(), LogLines.end(),
                       [&](const auto& line) { return line.second == text; });
  }

  std::vector<std::string> LinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& line : LogLines)
      if (line.second.rfind(prefix, 0) == 0)
        found.push_back(line.second);
    return found;
  }

  testsupport::TTempDir Dir;
  std::mutex CodecLock;
  std::mutex EventLock; // the events may arrive on the worker thread
  std::vector<std::pair<int, std::string>> LogLines;
  std::vector<engine::TProgressRecord> Progress;
  // Declared last: it goes first, before what its events write into.
  engine::TCustomFFmpegHlpr Session{CodecLock};

private:
  int SavedLibraryLevel = 0;
  int SavedThreshold = 0;
};

} // namespace transcodetest
