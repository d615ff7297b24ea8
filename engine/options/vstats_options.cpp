// The per-frame video statistics file ("vstats", "vstats_file").
#include "engine/session.h"
#include "platform/program_folder.h"
#include "platform/text_format.h"

#include <ctime>

namespace engine {

void TCustomFFmpegHlpr::SetVStatsFile(const std::string& name) {
  VStatsFileName = name;
  VStatsNamed = true;
}

void TCustomFFmpegHlpr::OpenVStats() {
  const std::string programFolder = platform::ProgramFolder();
  bool fellBack = false;
  const std::string folder = platform::WritableFolder(programFolder, fellBack);
  if (fellBack)
    Log(1, platform::FormatText("The program folder '%s' is not writable; the video statistics "
                                "file goes to '%s'",
                                programFolder.c_str(), folder.c_str()));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char clock[16];
  std::strftime(clock, sizeof clock, "%H%M%S", &local);
  VStatsFileName = platform::FormatText("%svstats_%s.log", folder.c_str(), clock);
  VStatsNamed = false;
}

} // namespace engine
