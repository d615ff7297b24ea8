// The settings store (see settings_store.h). QSettings in INI format keeps
// the file: it takes the lock, re-reads the file, merges and writes through
// a temporary file that replaces the old one.
#include "app/settings_store.h"

#include "app/web_addresses.h"
#include "platform/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <optional>
#include <variant>

namespace app {
namespace {

using TField =
    std::variant<bool TMyRegistryInfo::*, int32_t TMyRegistryInfo::*, QString TMyRegistryInfo::*>;

struct TStoredValue {
  const char* Name;
  TField Field;
  bool EditedByWindow; // written by the settings window's save
};

// Every stored value, in the record's order.
const TStoredValue StoredValues[] = {
    {"CheckUpdate", &TMyRegistryInfo::CheckUpdate, true},
    {"HelpURL", &TMyRegistryInfo::HelpURL, false},
    {"HomePage", &TMyRegistryInfo::HomePage, false},
    {"Version", &TMyRegistryInfo::Version, false},
    {"VerNumDLL", &TMyRegistryInfo::VerNumDLL, true},
    {"ThreadMode", &TMyRegistryInfo::ThreadMode, true},
    {"ThreadCount", &TMyRegistryInfo::ThreadCount, true},
    {"LogLevel", &TMyRegistryInfo::LogLevel, true},
    {"ThreadPriority", &TMyRegistryInfo::ThreadPriority, true},
    {"RealVideo_Decoder", &TMyRegistryInfo::RealVideo_Decoder, true},
    {"OverwriteExistingFile", &TMyRegistryInfo::OverwriteExistingFile, true},
};

// A stored whole number: decimal digits with an optional sign, within 32
// bits. Values read from the file come back as text, values this program
// wrote earlier as the number it wrote; anything else (a list, a serialised
// object) is not a number.
std::optional<int32_t> ReadInteger(const QVariant& stored) {
  bool ok = false;
  int value = 0;
  if (stored.typeId() == QMetaType::QString)
    value = stored.toString().toInt(&ok, 10);
  else if (stored.typeId() == QMetaType::Int)
    value = stored.toInt(&ok);
  return ok ? std::optional<int32_t>(value) : std::nullopt;
}

std::optional<QString> ReadText(const QVariant& stored) {
  if (stored.typeId() != QMetaType::QString)
    return std::nullopt;
  return stored.toString();
}

// Reads one value into the record; false when it is missing or not of its
// type.
bool ReadValue(const QSettings& file, const TStoredValue& value, TMyRegistryInfo& info) {
  const QVariant stored = file.value(value.Name);
  if (!stored.isValid())
    return false;
  return std::visit(
      [&](auto field) {
        using TValue = std::remove_cvref_t<decltype(info.*field)>;
        if constexpr (std::is_same_v<TValue, QString>) {
          const std::optional<QString> text = ReadText(stored);
          if (text)
            info.*field = *text;
          return text.has_value();
        } else {
          const std::optional<int32_t> number = ReadInteger(stored);
          if (number)
            info.*field = static_cast<TValue>(*number); // any non-zero number is true
          return number.has_value();
        }
      },
      value.Field);
}

void WriteValue(QSettings& file, const TStoredValue& value, const TMyRegistryInfo& info) {
  std::visit(
      [&](auto field) {
        using TValue = std::remove_cvref_t<decltype(info.*field)>;
        if constexpr (std::is_same_v<TValue, bool>)
          file.setValue(value.Name, info.*field ? 1 : 0);
        else
          file.setValue(value.Name, info.*field);
      },
      value.Field);
}

} // namespace

TMyRegistryInfo DefaultSettings() {
  TMyRegistryInfo defaults;
  defaults.CheckUpdate = true;
  defaults.HelpURL = ProductHelpPage();
  defaults.HomePage = ProductHomePage();
  defaults.Version = "2010.1.2";
  defaults.VerNumDLL = true;
  defaults.ThreadMode = true;
  defaults.ThreadCount = 1;
  defaults.LogLevel = 2;
  defaults.ThreadPriority = 3;
  defaults.RealVideo_Decoder = 0;
  defaults.OverwriteExistingFile = false;
  return defaults;
}

TSettingsStore::TSettingsStore()
    : TSettingsStore(QString::fromStdString(platform::UserConfigFolder()) + "settings.conf") {}

TSettingsStore::TSettingsStore(QString filePath) : SettingsFile(std::move(filePath)) {}

bool TSettingsStore::OpenForWriting(TOpenMode mode) const {
  if (mode == TOpenMode::omCreate && !QDir().mkpath(QFileInfo(SettingsFile).absolutePath()))
    return false;
  QFile file(SettingsFile);
  const QIODevice::OpenMode openMode = mode == TOpenMode::omCreate
                                           ? QIODevice::ReadWrite
                                           : QIODevice::ReadWrite | QIODevice::ExistingOnly;
  return file.open(openMode);
}

void TSettingsStore::LoadSettings(TMyRegistryInfo& info) const {
  if (!OpenForWriting(TOpenMode::omCreate))
    return;
  const TMyRegistryInfo defaults = DefaultSettings();
  QSettings file(SettingsFile, QSettings::IniFormat);
  for (const TStoredValue& value : StoredValues) {
    if (ReadValue(file, value, info))
      continue;
    std::visit([&](auto field) { info.*field = defaults.*field; }, value.Field);
    WriteValue(file, value, info);
  }
  // A default that could not be written is written again at the next start.
  file.sync();
}

bool TSettingsStore::SaveSettings(const TMyRegistryInfo& info) const {
  if (!OpenForWriting(TOpenMode::omExisting))
    return false;
  QSettings file(SettingsFile, QSettings::IniFormat);
  for (const TStoredValue& value : StoredValues)
    if (value.EditedByWindow)
      WriteValue(file, value, info);
  file.sync();
  return file.status() == QSettings::NoError;
}

QString TSettingsStore::ReadVersion() const {
  if (!QFileInfo(SettingsFile).isFile())
    return {};
  const QSettings file(SettingsFile, QSettings::IniFormat);
  return ReadText(file.value("Version")).value_or(QString());
}

} // namespace app
