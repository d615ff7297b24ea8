// A prepared session with its log lines recorded, for the option tests.
#pragma once

#include "engine/session.h"
#include "medialib/media_library.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace optiontest {

using TLogLine = std::pair<int, std::string>;

class TOptionSession : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::LoadLibrariesOrFail();
    SavedLibraryLevel = ff::av_log_get_level();
    SavedThreshold = medialib::LogThreshold();
    Session.Prepare();
  }

  // Options such as "v" and "debug" change the program-wide log levels.
  void TearDown() override {
    if (medialib::LibrariesLoaded())
      ff::av_log_set_level(SavedLibraryLevel);
    medialib::SetLogThreshold(SavedThreshold);
  }

  void AttachLog() {
    Session.OnLog = [this](engine::TCustomFFmpegHlpr&, int level, const std::string& text) {
      LogLines.emplace_back(level, text);
    };
  }

  const AVCodecContext& Defaults(AVMediaType type) const { return *Session.CodecDefaults[type]; }

  std::mutex CodecLock;
  engine::TCustomFFmpegHlpr Session{CodecLock};
  std::vector<TLogLine> LogLines;

private:
  int SavedLibraryLevel = 0;
  int SavedThreshold = 0;
};

// The message of the FFMpegException that `action` raises; fails the test
// when it raises none.
template <class F> std::string ErrorOf(F&& action) {
  try {
    action();
  } catch (const engine::FFMpegException& error) {
    return error.what();
  }
  ADD_FAILURE() << "no FFMpegException was raised";
  return {};
}

} // namespace optiontest
