// Opening a task's files from its records, and closing them while the task
// waits for its turn. A queued task holds only its records: an opened input
// keeps its probe's packets, decoder contexts and a descriptor, a created
// output its encoder contexts and another descriptor, which a list of a
// thousand files cannot afford. The task opens both again when it starts.
#include "converter/av_converter.h"

#include <exception>

namespace converter {

std::string TCustomAVConverter::OpenTaskInput(TFFmpegHlpr& session, const std::string& fileName) {
  session.Prepare();
  session.SetVerbosity(static_cast<int>(LogLevel()) - 1);
  session.ApplyOptionLines(session.InputOptions.ExtraOptions);
  if (!session.InputOptions.InputFormat.empty())
    session.SetInputFormat(session.InputOptions.InputFormat);
  if (!session.OpenInputFile(fileName))
    return session.ErrorText;
  return {};
}

std::string TCustomAVConverter::CreateTaskOutput(TFFmpegHlpr& session,
                                                 const std::string& fileName) {
  session.ApplyOptionLines(session.OutputOptions.ExtraOptions);
  session.ApplyOutputOptions(session.OutputOptions);
  session.ApplyTarget(session.OutputOptions);
  if (!session.CreateOutputFile(fileName))
    return session.ErrorText;
  return {};
}

void TCustomAVConverter::Park(TFFmpegHlpr& session) {
  session.FreeAll(); // also removes the output file it created, still empty
  session.Parked = true;
}

std::string TCustomAVConverter::Reopen(TFFmpegHlpr& session) {
  // Opening starts with a fresh session, which forgets a stop given to it
  // meanwhile: a stop of the converter during the opening is given again.
  const uint64_t stops = StopSerial;
  std::string error;
  try {
    error = OpenTaskInput(session, session.InputFileName);
    if (error.empty())
      error = CreateTaskOutput(session, session.OutputFileName);
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  if (StopSerial != stops)
    session.Stop();
  if (error.empty())
    session.Parked = false;
  else
    session.FreeAll();
  return error;
}

} // namespace converter
