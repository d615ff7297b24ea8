#include "cli/batch_run.h"
#include "platform/exception_text.h"

#include "app/main_window_model.h"
#include "app/settings_store.h"
#include "cli/batch_monitor.h"
#include "cli/batch_view.h"
#include "cli/command_line.h"
#include "cli/console_output.h"
#include "cli/json_output.h"
#include "cli/log_file.h"
#include "cli/page_choices.h"
#include "platform/event_loop.h"
#include "platform/program_folder.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

namespace cli {
namespace {

// A bound no batch reaches; the loop's waits need one.
constexpr std::chrono::hours kNoEnd{24 * 365};

void ArgumentError(const TBatchStreams& streams, const std::string& error) {
  std::fprintf(streams.Err, "kvconvert: %s\n%s", error.c_str(), TCommandLine::UsageText().c_str());
}

// The settings file's values, with the request's in their place; `warning`
// says when the file could not be used.
app::TMyRegistryInfo Settings(const TBatchRequest& request, std::string& warning) {
  app::TMyRegistryInfo settings;
  warning = app::TSettingsStore().LoadSettings(settings).toStdString();
  if (request.Jobs) {
    settings.ThreadMode = *request.Jobs > 0;
    settings.ThreadCount = *request.Jobs;
  }
  if (request.Priority)
    settings.ThreadPriority = *request.Priority;
  if (request.LogLevel)
    settings.LogLevel = *request.LogLevel;
  return settings;
}

// The output folder with its trailing separator, made when missing; an
// empty text with `error` set when it cannot be.
std::string OutputFolder(const std::string& folder, std::string& error) {
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  if (!failure && !std::filesystem::is_directory(folder, failure))
    failure = std::make_error_code(std::errc::not_a_directory);
  if (failure) {
    error = "Could not use '" + folder + "' as the output folder: " + failure.message();
    return {};
  }
  return folder.ends_with('/') ? folder : folder + "/";
}

std::string MessageOf(const std::exception_ptr& failure) {
  return platform::ExceptionText(failure, "An unknown error");
}

std::unique_ptr<TBatchOutput> MakeOutput(const TBatchRequest& request,
                                         const TBatchStreams& streams) {
  if (request.Json)
    return std::make_unique<TJsonOutput>(streams.Out);
  return std::make_unique<TConsoleOutput>(
      streams.Err, streams.ErrIsTerminal ? TConsoleKind::ckTerminal : TConsoleKind::ckPlain,
      streams.TerminalWidth);
}

} // namespace

int RunBatch(const TBatchRequest& request, TTerminationSignals& stopSignals,
             const TBatchStreams& streams) {
  // Checked on a model of their own first: wrong choices end the program
  // before anything is added.
  profiles::TOptionModel check;
  if (const std::string error = ApplyChoices(request, check); !error.empty()) {
    ArgumentError(streams, error);
    return kExitWrongArguments;
  }
  std::optional<std::string> outputDir;
  if (request.OutputDir) {
    std::string error;
    outputDir = OutputFolder(*request.OutputDir, error);
    if (!error.empty()) {
      ArgumentError(streams, error);
      return kExitWrongArguments;
    }
  }
  if (const std::string refusal = LogFileRefusal(request.LogFile, request.Files);
      !request.LogFile.empty() && !refusal.empty()) {
    ArgumentError(streams, refusal);
    return kExitWrongArguments;
  }
  std::string settingsWarning;
  const app::TMyRegistryInfo settings = Settings(request, settingsWarning);

  platform::TEventLoop loop;
  const std::unique_ptr<TBatchOutput> output = MakeOutput(request, streams);
  if (!settingsWarning.empty())
    output->Message(settingsWarning);
  TBatchMonitor* monitor = nullptr; // made once the model exists; refreshes wait for it
  const app::TMainWindowModel* added = nullptr; // likewise for the files it could not add
  TBatchView view(
      loop, [&request](profiles::TOptionModel& options) { ApplyChoices(request, options); },
      outputDir,
      [&monitor](bool every, std::vector<int> rows) {
        if (monitor)
          monitor->Refresh(every, std::move(rows));
      },
      [&output, &added](const std::string& text) {
        // The job list congratulates when every row converted; here a file
        // that could not even be added failed too, and the summary says so.
        if (text == app::kCompletionMessage && added && !added->RejectedFiles().empty())
          return;
        output->Message(text);
      });
  app::TMainWindowModel model(view, loop, platform::ProgramFolder(), settings);
  added = &model;
  model.SetLogFileKept(false); // only where --log asks
  TBatchMonitor batch(model, *output);
  monitor = &batch;
  // Work posted to the main thread lets its errors out to the loop.
  loop.SetErrorHandler(
      [&model](std::exception_ptr failure) { model.TaskErrorEscaped(MessageOf(failure)); });

  std::atomic<bool> interrupted{false};
  stopSignals.SetHandler([&] {
    interrupted = true;
    model.RequestStop();
    loop.Wake();
  });

  model.AddFiles(request.Files);
  // The files are probed off this thread; the loop hands them to the list
  // and reads a stop between them.
  loop.RunUntil([&] { return !model.Adding(); }, kNoEnd);
  if (!request.LogFile.empty()) {
    // Now that the outputs have their names, none of them may be the log.
    std::vector<std::string> batchFiles = request.Files;
    for (const app::JobRow& row : model.Rows())
      batchFiles.push_back(row.OutputFileName);
    if (const std::string refusal = LogFileRefusal(request.LogFile, batchFiles);
        !refusal.empty()) {
      stopSignals.SetHandler(nullptr);
      ArgumentError(streams, refusal);
      return kExitWrongArguments;
    }
  }
  batch.FilesAdded(request.Files);
  if (model.RowCount() > 0 && !interrupted) {
    model.Start();
    if (interrupted)
      model.RequestStop(); // the signal came while the run was starting
    loop.RunUntil([&] { return model.RunState() == app::TRunState::rsIdle; }, kNoEnd);
    model.WaitForTasksToEnd();
    loop.RunUntilIdle(kNoEnd);
  }
  stopSignals.SetHandler(nullptr);

  bool logFailed = false;
  if (!request.LogFile.empty()) {
    if (const std::string error =
            WriteLogFile(request.LogFile, model.LogLines().Lines(), streams.Out);
        !error.empty()) {
      output->Message(error);
      logFailed = true;
    }
  }
  return batch.Finish(interrupted || stopSignals.Received(), logFailed);
}

} // namespace cli
