#include "app/settings_store.h"
#include "app/web_addresses.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

namespace {

using app::TMyRegistryInfo;
using app::TSettingsStore;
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
  info.LogLevel = 4;
  info.ThreadPriority = 1;
  info.RealVideo_Decoder = 1;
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
      {"LogLevel", std::nullopt, [](auto& i) { i.LogLevel = 2; }, "2"},
      {"HelpURL", std::nullopt, [](auto& i) { i.HelpURL = app::ProductHelpPage(); },
       app::ProductHelpPage().toStdString()},
      {"ThreadCount", "abc", [](auto& i) { i.ThreadCount = 1; }, "1"},
      {"ThreadCount", "2.5", [](auto& i) { i.ThreadCount = 1; }, "1"},
      {"ThreadCount", "99999999999", [](auto& i) { i.ThreadCount = 1; }, "1"},
      {"ThreadCount", "-3", [](auto& i) { i.ThreadCount = -3; }, "-3"},
      {"CheckUpdate", "7", [](auto& i) { i.CheckUpdate = true; }, "7"},
      {"CheckUpdate", "true", [](auto& i) { i.CheckUpdate = true; }, "1"},
      {"OverwriteExistingFile", "0", [](auto& i) { i.OverwriteExistingFile = false; }, "0"},
      {"ThreadMode", "", [](auto& i) { i.ThreadMode = true; }, "1"},
      // A text may be empty; a list of texts is not a text.
      {"Version", "", [](auto& i) { i.Version = ""; }, ""},
      {"Version", "1, 2", [](auto& i) { i.Version = "2010.1.2"; }, "2010.1.2"},
      {"HomePage", "@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)",
       [](auto& i) { i.HomePage = app::ProductHomePage(); }, app::ProductHomePage().toStdString()},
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
  std::filesystem::create_directory(dir.File("a-folder"));
  // Paths that cannot be created or opened, even by the superuser: a folder
  // under a plain file, a folder where the file belongs.
  for (const std::string& path :
       {dir.File("plain-file") + "/kvc/settings.conf", dir.File("a-folder")}) {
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
