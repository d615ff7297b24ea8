// The main window's model with real tasks for the app tests: generated clips
// in a temporary folder, an event loop as the main thread, the settings'
// defaults, a view that answers the dialogs as a test tells it (AVI by
// default) and records what the model showed.
#pragma once

#include "app/main_window_model.h"
#include "platform/event_loop.h"
#include "platform/thread_id.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace apptest {

using namespace std::chrono_literals;
using app::TRunState;

// Generous bound that only a hung run reaches.
inline constexpr auto kHungRun = 120s;

struct TMessage {
  std::string Text;
  std::string Caption;
  bool operator==(const TMessage&) const = default;
};

inline void PrintTo(const TMessage& m, std::ostream* os) {
  *os << "{\"" << m.Text << "\", \"" << m.Caption << "\"}";
}

// Answers the dialogs and reads the model back on every notification, as a
// window would (so a notification given under the model's lock deadlocks
// here instead of in the desktop program).
class TRecordingView final : public app::TMainWindowView {
public:
  std::optional<std::vector<std::string>> ChooseInputFiles(const std::string& filter) override {
    CheckMainThread();
    Filters.push_back(filter);
    return Files;
  }
  void ShowOptionWindow(profiles::TOptionModel& options, const std::string& abFileName,
                        int64_t abFileSizeBytes) override {
    CheckMainThread();
    ++OptionWindowShown;
    OptionWindowShows = {options.OutputDirectory(), abFileName, std::to_string(abFileSizeBytes)};
    options.SelectFormat(Format);
    if (Choose)
      Choose(options);
    if (AcceptOptions)
      options.Accept();
  }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    CheckMainThread();
    Messages.push_back({text, caption});
  }
  int Ask(const std::string& text, const std::string& caption,
          const std::vector<std::string>& buttons) override {
    CheckMainThread();
    Questions.push_back({text, caption});
    QuestionButtons.push_back(buttons);
    return AskAnswer;
  }
  void RowsReset() override {
    CheckMainThread();
    Model->Rows();
  }
  void RowsAppended(int first, int count) override {
    CheckMainThread();
    Appended.push_back({first, count, Model->Adding()});
    Model->Rows();
  }
  void AddingChanged() override {
    CheckMainThread();
    Progress.push_back(Model->AddingProgress());
  }
  void RowChanged(int index) override {
    Model->Row(index);
    ++RowChanges;
    if (Loop)
      Loop->Wake(); // a main loop waiting on the rows looks again
  }
  void LogLineAdded() override { Model->LogLines().Count(); }
  void RunStateChanged() override {
    CheckMainThread();
    Model->StartVisible();
  }

  // The answers.
  std::optional<std::vector<std::string>> Files;
  std::string Format = "avi";
  std::function<void(profiles::TOptionModel&)> Choose; // further choices
  bool AcceptOptions = true;
  int AskAnswer = 0; // the first button
  std::vector<TMessage> Questions;
  std::vector<std::vector<std::string>> QuestionButtons;
  // What the model asked for and showed.
  std::vector<std::string> Filters;
  int OptionWindowShown = 0;
  std::vector<std::string> OptionWindowShows; // EditDir, abFileName, its size in bytes
  std::vector<TMessage> Messages;
  struct TAppended {
    int First = 0;
    int Count = 0;
    bool WhileAdding = false;
  };
  std::vector<TAppended> Appended;            // rows appended, as told
  std::vector<app::TAddingProgress> Progress; // at each change of the adding
  std::atomic<int> RowChanges{0};
  std::atomic<bool> OffMainThread{false}; // a main-thread call came on another thread

  const app::TMainWindowModel* Model = nullptr;
  platform::TEventLoop* Loop = nullptr;

private:
  void CheckMainThread() {
    if (platform::CurrentThreadId() != MainThreadId)
      OffMainThread = true;
  }
  const uint32_t MainThreadId = platform::CurrentThreadId();
};

class MainWindowFixture : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::LoadLibrariesOrFail();
    std::filesystem::create_directories(ProgramFolder);
    View.Model = &Model;
    View.Loop = &Loop;
  }
  void TearDown() override { EXPECT_FALSE(View.OffMainThread); }

  // A 1 s 160x120 clip in the test's folder.
  std::string Clip(const std::string& name, const std::string& container = "avi") {
    return testsupport::MakeClip(Dir, name, testsupport::SmallClip(container));
  }
  // Adds the files as if chosen in the open dialog and accepted in the
  // option window.
  void Add(const std::vector<std::string>& files) {
    View.Files = files;
    Model.AddFiles();
    EXPECT_TRUE(FinishAdding());
  }
  // Runs the main thread until the files of an Add have their rows.
  bool FinishAdding() {
    return Loop.RunUntil([this] { return !Model.Adding(); }, kHungRun);
  }
  std::vector<std::string> Captions() {
    std::vector<std::string> captions;
    for (const app::JobRow& row : Model.Rows())
      captions.push_back(std::filesystem::path(row.InputFileName).filename().string());
    return captions;
  }
  // The model's own log lines (the job list's blocks), without the
  // converter's "#i.l: " lines.
  std::vector<std::string> ListLines() {
    std::vector<std::string> lines;
    for (const std::string& line : Model.LogLines().Lines())
      if (!line.starts_with("#"))
        lines.push_back(line);
    return lines;
  }
  // Runs the main thread until the run is back to Idle.
  bool RunToEnd() {
    return Loop.RunUntil([this] { return Model.RunState() == TRunState::rsIdle; }, kHungRun);
  }

  platform::TEventLoop Loop;
  testsupport::TTempDir Dir;
  const std::string ProgramFolder = Dir.File("program") + "/";
  app::TMyRegistryInfo Settings = app::DefaultSettings();
  TRecordingView View;
  app::TMainWindowModel Model{View, Loop, ProgramFolder, Settings};
};

} // namespace apptest
