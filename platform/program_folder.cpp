// Program folder and per-user folders (see program_folder.h).
#include "platform/program_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// The user's home: $HOME, else the account database's entry (a program
// started by a service often has no HOME); empty when neither tells.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir == '/')
    return found->pw_dir;
  return {};
}

// The XDG rules: the variable when it holds an absolute path (a relative one
// is to be ignored), otherwise the default under the home folder. Without a
// home, a folder in the temporary folder whose name carries the user's id,
// so users of one machine never share it.
std::string ProductSubfolder(const char* variable, const char* defaultUnderHome) {
  namespace fs = std::filesystem;
  if (const char* value = std::getenv(variable); value && *value == '/')
    return (fs::path(value) / ProductFolderName / "").string();
  if (const std::string home = HomeFolder(); !home.empty())
    return (fs::path(home) / defaultUnderHome / ProductFolderName / "").string();
  std::error_code error;
  fs::path temporary = fs::temp_directory_path(error);
  if (error)
    temporary = "/tmp";
  return (temporary / (std::string(ProductFolderName) + "-" + std::to_string(geteuid())) / "")
      .string();
}

// The system's installed tree, which only its package manager writes.
bool InSystemTree(const std::string& folder) {
  const std::string normal = std::filesystem::path(folder).lexically_normal().string();
  return normal == "/usr" || normal.starts_with("/usr/");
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
  fellBack = programFolder.empty() || InSystemTree(programFolder) ||
             access(programFolder.c_str(), W_OK) != 0;
  if (!fellBack)
    return programFolder;
  const std::string folder = UserDataFolder();
  MakeOwnFolder(folder); // a folder that cannot be used shows when its file is opened
  return folder;
}

std::string MakeOwnFolder(const std::string& folder) {
  std::filesystem::path path(folder);
  if (!path.has_filename())
    path = path.parent_path();
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return "Could not make the folder '" + path.string() + "': " + std::strerror(errno);
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0)
    return "Could not use the folder '" + path.string() + "': " + std::strerror(errno);
  if (!S_ISDIR(info.st_mode))
    return "'" + path.string() + "' is not a folder";
  if (info.st_uid != geteuid())
    return "The folder '" + path.string() + "' belongs to another user";
  if ((info.st_mode & S_IWOTH) != 0)
    return "The folder '" + path.string() + "' may be written by every user";
  return {};
}

} // namespace platform
