#include "app/settings_store.h"
#include "app/web_addresses.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

namespace {

using app::TMyRegistryInfo;
using app::TRealVideoDecoder;
using app::TSettingsStore;
using converter::TLogLevel;
using platform::TConvertPriority;
using testsupport::TTempDir;

using TStoredTexts = std::map<std::string, std::string>;

// The values as they are written in the file (read as plain lines, so
// nothing this program holds in memory can stand in for the file).
TStoredTexts StoredTexts(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return {};
  TStoredTexts texts;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (const qsizetype equals = line.indexOf('='); equals > 0)
      texts[line.left(equals).toStdString()] = line.mid(equals + 1).toStdString();
  return texts;
}

// A complete store where every value differs from its default.
const TStoredTexts OwnValues = {
    {"CheckUpdate", "0"},
    {"HelpURL", "https://help.example/"},
    {"HomePage", "https://home.example/"},
    {"Version", "2011.5.5"},
    {"VerNumDLL", "0"},
    {"ThreadMode", "0"},
    {"ThreadCount", "4"},
    {"LogLevel", "4"},
    {"ThreadPriority", "1"},
    {"RealVideo_Decoder", "1"},
    {"OverwriteExistingFile", "1"},
};

TMyRegistryInfo OwnRecord() {
  TMyRegistryInfo info;
  info.HelpURL = "https://help.example/";
  info.HomePage = "https://home.example/";
  info.Version = "2011.5.5";
  info.ThreadCount = 4;
  info.LogLevel = TLogLevel::llAll;
  info.ThreadPriority = TConvertPriority::tpLowest;
  info.RealVideo_Decoder = TRealVideoDecoder::rdRealVideoDll;
  info.OverwriteExistingFile = true;
  return info;
}

void WriteStore(const std::string& path, const TStoredTexts& texts) {
  std::string content = "[General]\n";
  for (const auto& [name, text] : texts)
    content += name + "=" + text + "\n";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  testsupport::WriteTextFile(path, content);
}

TEST(SettingsStore, FirstStartWritesEveryValueWithItsDefault) {
  const TTempDir dir;
  const testsupport::TScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
  const TSettingsStore store;
  EXPECT_EQ(store.FilePath().toStdString(),
            dir.File("config") + "/kelvaro-video-converter/settings.conf");

  TMyRegistryInfo info;
  store.LoadSettings(info);

  const TMyRegistryInfo defaults = app::DefaultSettings();
  EXPECT_EQ(info, defaults);
  EXPECT_TRUE(info.CheckUpdate);
  EXPECT_EQ(info.Version, "2010.1.2");
  EXPECT_TRUE(info.HelpURL.endsWith("/products/multimedia/kelvaro-video-converter/help/"));
  EXPECT_TRUE(info.HomePage.endsWith("/products/multimedia/kelvaro-video-converter/"));
  const TStoredTexts expected = {
      {"CheckUpdate", "1"},
      {"HelpURL", app::ProductHelpPage().toStdString()},
      {"HomePage", app::ProductHomePage().toStdString()},
      {"Version", "2010.1.2"},
      {"VerNumDLL", "1"},
      {"ThreadMode", "1"},
      {"ThreadCount", "1"},
      {"LogLevel", "2"},
      {"ThreadPriority", "3"},
      {"RealVideo_Decoder", "0"},
      {"OverwriteExistingFile", "0"},
  };
  EXPECT_EQ(StoredTexts(store.FilePath()), expected);
}

TEST(SettingsStore, MissingOrWrongTypedValueGetsItsDefaultAndTheRestIsKept) {
  struct TCase {
    const char* Name;
    std::optional<std::string> Stored; // nullopt: the value is missing
    std::function<void(TMyRegistryInfo&)> Expect;
    std::string TextAfterLoad;
  };
  const TCase cases[] = {
      {"LogLevel", std::nullopt, [](auto& i) { i.LogLevel = TLogLevel::llInfo; }, "2"},
      {"HelpURL", std::nullopt, [](auto& i) { i.HelpURL = app::ProductHelpPage(); },
       app::ProductHelpPage().toStdString()},
      {"ThreadCount", "abc", [](auto& i) { i.ThreadCount = 1; }, "1"},
      {"ThreadCount", "2.5", [](auto& i) { i.ThreadCount = 1; }, "1"},
      {"ThreadCount", "99999999999", [](auto& i) { i.ThreadCount = 1; }, "1"},
      {"ThreadCount", "-3", [](auto& i) { i.ThreadCount = -3; }, "-3"},
      // Counts past what the command line takes are no value: each task
      // holds files and threads.
      {"ThreadCount", "64", [](auto& i) { i.ThreadCount = 64; }, "64"},
      {"ThreadCount", "100000", [](auto& i) { i.ThreadCount = 1; }, "1"},
      {"LogLevel", "9", [](auto& i) { i.LogLevel = TLogLevel::llInfo; }, "2"},
      {"ThreadPriority", "-1", [](auto& i) { i.ThreadPriority = TConvertPriority::tpNormal; }, "3"},
      {"RealVideo_Decoder", "2", [](auto& i) { i.RealVideo_Decoder = TRealVideoDecoder::rdFFmpeg; },
       "0"},
      {"CheckUpdate", "7", [](auto& i) { i.CheckUpdate = true; }, "7"},
      {"CheckUpdate", "true", [](auto& i) { i.CheckUpdate = true; }, "1"},
      {"OverwriteExistingFile", "0", [](auto& i) { i.OverwriteExistingFile = false; }, "0"},
      {"ThreadMode", "", [](auto& i) { i.ThreadMode = true; }, "1"},
      // A text may be empty; a list of texts is not a text.
      {"Version", "", [](auto& i) { i.Version = ""; }, ""},
      {"Version", "1, 2", [](auto& i) { i.Version = "2010.1.2"; }, "2010.1.2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + "=" + c.Stored.value_or("(missing)"));
    const TTempDir dir;
    const std::string path = dir.File("settings.conf");
    TStoredTexts texts = OwnValues;
    if (c.Stored)
      texts[c.Name] = *c.Stored;
    else
      texts.erase(c.Name);
    WriteStore(path, texts);

    TMyRegistryInfo info;
    TSettingsStore(QString::fromStdString(path)).LoadSettings(info);

    TMyRegistryInfo expected = OwnRecord();
    c.Expect(expected);
    EXPECT_EQ(info, expected);
    TStoredTexts expectedTexts = OwnValues;
    expectedTexts[c.Name] = c.TextAfterLoad;
    EXPECT_EQ(StoredTexts(QString::fromStdString(path)), expectedTexts);
  }
}

// Each choice is stored as its number: every number of a choice reads as
// that choice and is written back as the same number; the numbers just
// past the first and the last choice are no value.
TEST(SettingsStore, ChoicesKeepTheirNumbersInTheFile) {
  struct TCase {
    const char* Name;
    int Last;
    std::function<int(const TMyRegistryInfo&)> Read;
    std::function<void(TMyRegistryInfo&, int)> Set;
    int Default;
  };
  const TCase cases[] = {
      {"LogLevel", 4, [](auto& i) { return static_cast<int>(i.LogLevel); },
       [](auto& i, int n) { i.LogLevel = static_cast<TLogLevel>(n); }, 2},
      {"ThreadPriority", 3, [](auto& i) { return static_cast<int>(i.ThreadPriority); },
       [](auto& i, int n) { i.ThreadPriority = static_cast<TConvertPriority>(n); }, 3},
      {"RealVideo_Decoder", 1, [](auto& i) { return static_cast<int>(i.RealVideo_Decoder); },
       [](auto& i, int n) { i.RealVideo_Decoder = static_cast<TRealVideoDecoder>(n); }, 0},
  };
  for (const TCase& c : cases) {
    for (int number = -1; number <= c.Last + 1; ++number) {
      SCOPED_TRACE(std::string(c.Name) + "=" + std::to_string(number));
      const TTempDir dir;
      const QString path = QString::fromStdString(dir.File("settings.conf"));
      TStoredTexts texts = OwnValues;
      texts[c.Name] = std::to_string(number);
      WriteStore(path.toStdString(), texts);
      const TSettingsStore store(path);
      TMyRegistryInfo info;
      store.LoadSettings(info);
      const bool isChoice = number >= 0 && number <= c.Last;
      EXPECT_EQ(c.Read(info), isChoice ? number : c.Default);

      // A saved choice is written as its number and read back as itself.
      const int saved = isChoice ? (number + 1) % (c.Last + 1) : c.Default;
      c.Set(info, saved);
      ASSERT_TRUE(store.SaveSettings(info));
      EXPECT_EQ(StoredTexts(path).at(c.Name), std::to_string(saved));
      TMyRegistryInfo reloaded;
      store.LoadSettings(reloaded);
      EXPECT_EQ(c.Read(reloaded), saved);
    }
  }
}

TEST(SettingsStore, DamagedFileGivesTheDefaultsAndIsWrittenAfresh) {
  const TTempDir dir;
  const std::string path = dir.File("settings.conf");
  std::string bytes;
  for (int i = 0; i < 4096; ++i)
    bytes += static_cast<char>((i * 7919 + 13) % 256);
  testsupport::WriteTextFile(path, bytes);

  TMyRegistryInfo info;
  TSettingsStore(QString::fromStdString(path)).LoadSettings(info);
  EXPECT_EQ(info, app::DefaultSettings());
  EXPECT_EQ(StoredTexts(QString::fromStdString(path)).at("LogLevel"), "2");
}

TEST(SettingsStore, StoreThatCannotBeCreatedLeavesTheRecordAllZero) {
  const TTempDir dir;
  testsupport::WriteTextFile(dir.File("plain-file"), "x");
  // A path that cannot be created or opened, even by the superuser: a
  // folder under a plain file.
  for (const std::string& path : {dir.File("plain-file") + "/kvc/settings.conf"}) {
    SCOPED_TRACE(path);
    const TSettingsStore store(QString::fromStdString(path));
    TMyRegistryInfo info;
    store.LoadSettings(info);
    EXPECT_EQ(info, TMyRegistryInfo{});
    EXPECT_FALSE(store.SaveSettings(app::DefaultSettings()));
    EXPECT_EQ(store.ReadVersion(), "");
  }
}

// The save merges into the file as it is on disk: a value another program
// (here: the updater) wrote after this one loaded is kept.
TEST(SettingsStore, SaveWritesTheWindowsEightValuesOnly) {
  const TTempDir dir;
  const QString path = QString::fromStdString(dir.File("settings.conf"));
  const TSettingsStore store(path);
  TMyRegistryInfo info;
  store.LoadSettings(info);
  TStoredTexts updated = StoredTexts(path);
  updated["Version"] = "2011.12.31";
  WriteStore(path.toStdString(), updated);

  TMyRegistryInfo changed = OwnRecord();
  changed.HelpURL = "https://elsewhere.example/";
  changed.HomePage = "";
  changed.Version = "9";
  ASSERT_TRUE(store.SaveSettings(changed));

  TStoredTexts expected = OwnValues;
  expected["HelpURL"] = app::ProductHelpPage().toStdString();
  expected["HomePage"] = app::ProductHomePage().toStdString();
  expected["Version"] = "2011.12.31";
  EXPECT_EQ(StoredTexts(path), expected);
  TMyRegistryInfo reloaded;
  store.LoadSettings(reloaded);
  EXPECT_EQ(reloaded.ThreadCount, 4);
  EXPECT_EQ(reloaded.Version, "2011.12.31");
}

// Makes a file read-only for this process: by its mode for a user, by the
// immutable flag for the superuser (who may write any mode). Undone by the
// returned function; false when the file system has no such flag.
bool MakeReadOnly(const std::string& path, std::function<void()>& undo) {
  if (geteuid() != 0) {
    undo = [] {};
    return chmod(path.c_str(), 0444) == 0;
  }
  auto setFlags = [path](bool immutable) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
      close(fd);
    return done;
  };
  undo = [setFlags] { setFlags(false); };
  return setFlags(true);
}

std::string FileType(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0)
    return "missing";
  if (S_ISLNK(info.st_mode))
    return "link";
  if (S_ISCHR(info.st_mode))
    return "device";
  if (S_ISFIFO(info.st_mode))
    return "pipe";
  if (S_ISDIR(info.st_mode))
    return "folder";
  return "file";
}

// A settings name that is not a plain file of the user's is never opened
// (a pipe would hold the program at start-up) and never replaced (a device
// behind a link would become a text file); a read-only file is used.
TEST(SettingsStore, NameThatIsNoPlainFileOfTheUsersIsLeftAlone) {
  enum TExpect { exDefaults, exUntouchedRecord, exOwnValues };
  struct TCase {
    const char* What;
    std::function<bool(const testsupport::TTempDir&, const std::string&, std::function<void()>&)>
        Make; // false: this machine cannot make the case
    TExpect Expect;
    const char* TypeAfter; // what the settings name is after a load and a save
    QString Warning;       // the load's warning after the file's name
    QString SaveError;     // the save's reason after the file's name
  };
  auto device = [](const testsupport::TTempDir& dir) {
    std::filesystem::create_directory(dir.File("dev"));
    return mknod(dir.File("dev/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  };
  const QString notRegular = "' is not a regular file";
  const TCase cases[] = {
      {"a link to a device",
       [&](auto& dir, auto& path, auto&) {
         return device(dir) && symlink(dir.File("dev/null").c_str(), path.c_str()) == 0;
       },
       exDefaults, "link", notRegular + "; it is left alone and the default settings are used.",
       notRegular},
      {"a pipe", [](auto&, auto& path, auto&) { return mkfifo(path.c_str(), 0600) == 0; },
       exDefaults, "pipe", notRegular + "; it is left alone and the default settings are used.",
       notRegular},
      {"a folder", [](auto&, auto& path, auto&) { return std::filesystem::create_directory(path); },
       exDefaults, "folder", notRegular + "; it is left alone and the default settings are used.",
       notRegular},
      {"a link to nothing",
       [](auto& dir, auto& path, auto&) {
         return symlink(dir.File("elsewhere.conf").c_str(), path.c_str()) == 0;
       },
       exDefaults, "link",
       "' cannot be used: No such file or directory; it is left alone and the default settings "
       "are used.",
       "' cannot be used: No such file or directory"},
      // Qt would decode the value's binary stream, trusting its length (a
      // 40-byte line asked for gigabytes); this program never writes one.
      {"a value in Qt's serialised form",
       [](auto&, auto& path, auto&) {
         WriteStore(path, {{"pe", "@Variant(\\x" + std::string(3, '\0') + "\t2\xa4HelpURL=\\0)"}});
         return true;
       },
       exDefaults, "file",
       "' holds a value this program never writes; it is left alone and the "
       "default settings are used.",
       "' holds a value this program never writes"},
      {"a value in Qt's serialised form, escaped",
       [](auto&, auto& path, auto&) {
         WriteStore(path, {{"LogLevel", "\\x40Variant(\\0\\0\\0\\x2)"}});
         return true;
       },
       exDefaults, "file",
       "' holds a value this program never writes; it is left alone and the "
       "default settings are used.",
       "' holds a value this program never writes"},
      {"a read-only file",
       [](auto&, auto& path, auto& undo) {
         WriteStore(path, OwnValues);
         return MakeReadOnly(path, undo);
       },
       exOwnValues, "file", "", "' is read-only"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TTempDir dir;
    const std::string path = dir.File("settings.conf");
    const QString name = QString::fromStdString(path);
    std::function<void()> undo = [] {};
    if (!c.Make(dir, path, undo)) {
      ADD_FAILURE() << "could not make " << c.What << " for the test";
      continue;
    }
    const TSettingsStore store(name);
    TMyRegistryInfo info;
    const QString warning = store.LoadSettings(info);
    EXPECT_EQ(warning, c.Warning.isEmpty() ? QString() : "The settings file '" + name + c.Warning);
    EXPECT_EQ(info, c.Expect == exOwnValues ? OwnRecord() : app::DefaultSettings());
    QString saveError;
    EXPECT_FALSE(store.SaveSettings(OwnRecord(), &saveError));
    EXPECT_EQ(saveError, "The settings file '" + name + c.SaveError);
    EXPECT_EQ(FileType(path), c.TypeAfter);
    if (c.Expect == exOwnValues) {
      EXPECT_EQ(StoredTexts(name), OwnValues);
    }
    if (std::filesystem::exists(dir.File("dev"))) {
      EXPECT_EQ(FileType(dir.File("dev/null")), "device");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere.conf")));
    undo();
  }
}

// A folder another user owns, or that every user may write, could hold a
// link planted there: the store neither reads nor writes in it.
TEST(SettingsStore, FolderThatIsNotTheUsersOwnIsNotUsed) {
  struct TCase {
    const char* What;
    std::function<bool(const std::string&)> Spoil;
    const char* Reason;
  };
  const TCase cases[] = {
      {"another user's", [](auto& folder) { return chown(folder.c_str(), 65534, 65534) == 0; },
       "' belongs to another user"},
      {"writable by all", [](auto& folder) { return chmod(folder.c_str(), 0777) == 0; },
       "' may be written by every user"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TTempDir dir;
    const std::string folder = dir.File("kelvaro-video-converter");
    std::filesystem::create_directory(folder);
    WriteStore(folder + "/settings.conf", OwnValues);
    if (geteuid() != 0 && std::string(c.What) == "another user's")
      continue; // only the superuser can give a folder away
    ASSERT_TRUE(c.Spoil(folder));
    const TSettingsStore store(QString::fromStdString(folder + "/settings.conf"));
    TMyRegistryInfo info;
    EXPECT_EQ(store.LoadSettings(info).toStdString(),
              "The folder '" + folder + c.Reason + "; the settings are not read or saved.");
    EXPECT_EQ(info, TMyRegistryInfo{});
    EXPECT_FALSE(store.SaveSettings(app::DefaultSettings()));
    EXPECT_EQ(StoredTexts(QString::fromStdString(folder + "/settings.conf")), OwnValues);
  }
}

TEST(SettingsStore, SaveNeverCreatesAMissingStore) {
  const TTempDir dir;
  const TSettingsStore store(QString::fromStdString(dir.File("sub/settings.conf")));
  EXPECT_FALSE(store.SaveSettings(app::DefaultSettings()));
  EXPECT_FALSE(std::filesystem::exists(dir.File("sub")));
}

TEST(SettingsStore, VersionIsReadAfreshWithoutCreatingTheStore) {
  const TTempDir dir;
  const std::string path = dir.File("settings.conf");
  const TSettingsStore store(QString::fromStdString(path));
  EXPECT_EQ(store.ReadVersion(), "");
  EXPECT_FALSE(std::filesystem::exists(path));

  WriteStore(path, {{"Version", "2010.1.7"}});
  EXPECT_EQ(store.ReadVersion(), "2010.1.7");
  WriteStore(path, {{"Version", "2010.1.8, 2"}});
  EXPECT_EQ(store.ReadVersion(), "");
  WriteStore(path, {{"LogLevel", "2"}});
  EXPECT_EQ(store.ReadVersion(), "");
}

} // namespace
