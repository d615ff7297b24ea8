#include "platform/program_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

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

} // namespace platform
