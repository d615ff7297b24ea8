// The per-frame video statistics file ("vstats", "vstats_file").
#include "engine/options/program_folder.h"
#include "engine/session.h"
#include "platform/text_format.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace engine {

std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !exe.has_parent_path())
    return {};
  return (exe.parent_path() / "").string();
}

std::string WritableFolder(const std::string& programFolder, bool& fellBack) {
  fellBack = programFolder.empty() || access(programFolder.c_str(), W_OK) != 0;
  if (!fellBack)
    return programFolder;
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::filesystem::path(home) / ".local" / "share";
  else
    base = std::filesystem::temp_directory_path();
  const std::filesystem::path folder = base / "kelvaro-video-converter";
  std::error_code ignored; // a folder that cannot be made shows when the file is opened
  std::filesystem::create_directories(folder, ignored);
  return (folder / "").string();
}

void TCustomFFmpegHlpr::SetVStatsFile(const std::string& name) {
  VStatsFileName = name;
}

void TCustomFFmpegHlpr::OpenVStats() {
  const std::string programFolder = ProgramFolder();
  bool fellBack = false;
  const std::string folder = WritableFolder(programFolder, fellBack);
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
}

} // namespace engine
