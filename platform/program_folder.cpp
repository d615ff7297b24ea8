// Program folder and per-user folders (see program_folder.h).
#include "platform/program_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

// The XDG rules: the variable when it holds an absolute path (a relative one
// is to be ignored), otherwise the default under the home folder; the
// temporary folder when there is no home either.
std::filesystem::path XdgBaseFolder(const char* variable, const char* defaultUnderHome) {
  if (const char* value = std::getenv(variable); value && *value == '/')
    return value;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / defaultUnderHome;
  return std::filesystem::temp_directory_path();
}

std::string ProductSubfolder(const char* variable, const char* defaultUnderHome) {
  return (XdgBaseFolder(variable, defaultUnderHome) / ProductFolderName / "").string();
}

} // namespace

std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !exe.has_parent_path())
    return {};
  return (exe.parent_path() / "").string();
}

std::string UserConfigFolder() {
  return ProductSubfolder("XDG_CONFIG_HOME", ".config");
}

std::string UserDataFolder() {
  return ProductSubfolder("XDG_DATA_HOME", ".local/share");
}

std::string WritableFolder(const std::string& programFolder, bool& fellBack) {
  fellBack = programFolder.empty() || access(programFolder.c_str(), W_OK) != 0;
  if (!fellBack)
    return programFolder;
  const std::string folder = UserDataFolder();
  std::error_code ignored; // a folder that cannot be made shows when its file is opened
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

} // namespace platform
