// The settings store (see settings_store.h). QSettings in INI format keeps
// the file: it takes the lock, re-reads the file, merges and writes through
// a temporary file that replaces the old one.
#include "app/settings_store.h"

#include "app/web_addresses.h"
#include "platform/program_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>

namespace app {
namespace {

using converter::TLogLevel;
using platform::TConvertPriority;

using TField =
    std::variant<bool TMyRegistryInfo::*, int32_t TMyRegistryInfo::*, QString TMyRegistryInfo::*,
                 TLogLevel TMyRegistryInfo::*, TConvertPriority TMyRegistryInfo::*,
                 TRealVideoDecoder TMyRegistryInfo::*>;

// A choice is stored as its number, from 0 for the first choice to the last
// one's; any other number is no value. Every stored choice names its last.
template <class TChoice> struct TLastChoice;
template <> struct TLastChoice<TLogLevel> { static constexpr TLogLevel Value = TLogLevel::llAll; };
template <> struct TLastChoice<TConvertPriority> {
  static constexpr TConvertPriority Value = TConvertPriority::tpNormal;
};
template <> struct TLastChoice<TRealVideoDecoder> {
  static constexpr TRealVideoDecoder Value = TRealVideoDecoder::rdRealVideoDll;
};

template <class TChoice> std::optional<TChoice> ChoiceOf(int32_t number) {
  if (number < 0 || number > static_cast<int32_t>(TLastChoice<TChoice>::Value))
    return std::nullopt;
  return static_cast<TChoice>(number);
}

constexpr int32_t kAnyNumber = std::numeric_limits<int32_t>::min();
constexpr int32_t kLastNumber = std::numeric_limits<int32_t>::max();

// Which save writes a value; the others are written only as defaults.
enum class TWriter { wrNone, wrSettingsWindow, wrOutputChoices };

struct TStoredValue {
  const char* Name;
  TField Field;
  TWriter WrittenBy;
  // The numbers the program can act on; a number outside is no value. A
  // choice's numbers are its enumeration's.
  int32_t Lowest = kAnyNumber;
  int32_t Highest = kLastNumber;
};

// Every stored value, in the record's order. A thread count of 0 or less
// is a value (no worker threads); past the command line's limit it would
// open that many files and threads at once.
const TStoredValue StoredValues[] = {
    {"CheckUpdate", &TMyRegistryInfo::CheckUpdate, TWriter::wrSettingsWindow},
    {"HelpURL", &TMyRegistryInfo::HelpURL, TWriter::wrNone},
    {"HomePage", &TMyRegistryInfo::HomePage, TWriter::wrNone},
    {"Version", &TMyRegistryInfo::Version, TWriter::wrNone},
    {"VerNumDLL", &TMyRegistryInfo::VerNumDLL, TWriter::wrSettingsWindow},
    {"ThreadMode", &TMyRegistryInfo::ThreadMode, TWriter::wrSettingsWindow},
    {"ThreadCount", &TMyRegistryInfo::ThreadCount, TWriter::wrSettingsWindow, kAnyNumber,
     kMaxThreadCount},
    {"LogLevel", &TMyRegistryInfo::LogLevel, TWriter::wrSettingsWindow},
    {"ThreadPriority", &TMyRegistryInfo::ThreadPriority, TWriter::wrSettingsWindow},
    {"RealVideo_Decoder", &TMyRegistryInfo::RealVideo_Decoder, TWriter::wrSettingsWindow},
    {"OverwriteExistingFile", &TMyRegistryInfo::OverwriteExistingFile, TWriter::wrSettingsWindow},
    {"LastFormat", &TMyRegistryInfo::LastFormat, TWriter::wrOutputChoices},
    {"LastChoices", &TMyRegistryInfo::LastChoices, TWriter::wrOutputChoices},
    {"OutputFolder", &TMyRegistryInfo::OutputFolder, TWriter::wrOutputChoices},
};

// The value of a digit in `base` (8 or 16), or -1.
int DigitOf(char c, int base) {
  const auto u = static_cast<unsigned char>(c);
  const int digit = std::isdigit(u) ? u - '0' : std::isxdigit(u) ? std::tolower(u) - 'a' + 10 : -1;
  return digit < base ? digit : -1;
}

// Whether the file holds a value in Qt's serialised form ("@Variant(...)",
// "@DateTime(...)" and the like, however escaped). This program never writes
// one (a text that starts with "@" is stored as "@@..."), and reading one
// makes Qt decode a binary stream whose stated length it trusts: a line of
// forty bytes asked for gigabytes and ended the program at start-up.
bool HoldsSerialisedValue(const QByteArray& content) {
  QByteArray decoded; // the escapes of the INI format resolved
  decoded.reserve(content.size());
  for (qsizetype i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (c != '\\' || i + 1 == content.size()) {
      decoded += c;
      continue;
    }
    // An escape stands for one character; only whether it is "@" matters.
    const char next = content[++i];
    const int base = next == 'x' || next == 'X' ? 16 : next >= '0' && next <= '7' ? 8 : 0;
    if (base == 0) {
      decoded += next;
      continue;
    }
    int value = base == 8 ? next - '0' : 0;
    for (int digits = 0; digits < 4 && i + 1 < content.size(); ++digits) {
      const int digit = DigitOf(content[i + 1], base);
      if (digit < 0)
        break;
      value = value * base + digit;
      ++i;
    }
    decoded += value == '@' ? '@' : 'x';
  }
  for (qsizetype i = 0; i + 1 < decoded.size(); ++i) {
    if (decoded[i] != '@' || !std::isalpha(static_cast<unsigned char>(decoded[i + 1])))
      continue;
    const char before = i == 0 ? '\n' : decoded[i - 1];
    if (before == '\n' || before == '=' || before == ',' || before == '"' || before == ' ' ||
        before == '\t' || before == '\r')
      return true;
  }
  return false;
}

// A settings file holds eleven short values; anything far larger is not one
// (and is not read into memory whole).
constexpr off_t kMaxSettingsFileBytes = 1 << 20;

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
        } else if constexpr (std::is_enum_v<TValue>) {
          const std::optional<int32_t> number = ReadInteger(stored);
          const std::optional<TValue> choice = number ? ChoiceOf<TValue>(*number) : std::nullopt;
          if (choice)
            info.*field = *choice;
          return choice.has_value();
        } else {
          const std::optional<int32_t> number = ReadInteger(stored);
          if (!number || *number < value.Lowest || *number > value.Highest)
            return false;
          info.*field = static_cast<TValue>(*number); // any non-zero number is true
          return true;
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
        else if constexpr (std::is_enum_v<TValue>)
          file.setValue(value.Name, static_cast<int32_t>(info.*field));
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
  defaults.LogLevel = TLogLevel::llInfo;
  defaults.ThreadPriority = TConvertPriority::tpNormal;
  defaults.RealVideo_Decoder = TRealVideoDecoder::rdFFmpeg;
  defaults.OverwriteExistingFile = false;
  return defaults;
}

TSettingsStore::TSettingsStore()
    : TSettingsStore(QString::fromStdString(platform::UserConfigFolder()) + "settings.conf") {}

TSettingsStore::TSettingsStore(QString filePath) : SettingsFile(std::move(filePath)) {}

// Looks at the file without opening it: opening a pipe would wait for a
// writer, and a device is no place for settings.
TSettingsStore::TFileState TSettingsStore::Examine(QString& why) const {
  const QByteArray path = QFile::encodeName(SettingsFile);
  const QByteArray folder = QFile::encodeName(QFileInfo(SettingsFile).absolutePath());
  struct stat info {};
  if (stat(path.constData(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT && lstat(path.constData(), &info) != 0)
      return TFileState::fsMissing;
    why = QStringLiteral("The settings file '%1' cannot be used: %2")
              .arg(SettingsFile, QString::fromLocal8Bit(std::strerror(error)));
    return error == ENOENT ? TFileState::fsRefused : TFileState::fsUnreachable;
  }
  if (!S_ISREG(info.st_mode)) {
    why = QStringLiteral("The settings file '%1' is not a regular file").arg(SettingsFile);
    return TFileState::fsRefused;
  }
  if (info.st_size > kMaxSettingsFileBytes) {
    why = QStringLiteral("The settings file '%1' is too large to be a settings file")
              .arg(SettingsFile);
    return TFileState::fsRefused;
  }
  if (const std::string error = platform::MakeOwnFolder(folder.toStdString()); !error.empty()) {
    why = QString::fromStdString(error);
    return TFileState::fsUnreachable;
  }
  if (QFile file(SettingsFile);
      file.open(QIODevice::ReadOnly) && HoldsSerialisedValue(file.read(kMaxSettingsFileBytes))) {
    why = QStringLiteral("The settings file '%1' holds a value this program never writes")
              .arg(SettingsFile);
    return TFileState::fsRefused;
  }
  // A save writes a new file beside the one the name leads to.
  const QByteArray target = QFile::encodeName(QFileInfo(SettingsFile).canonicalFilePath());
  const QByteArray targetFolder = QFile::encodeName(QFileInfo(SettingsFile).canonicalPath());
  if (access(target.constData(), W_OK) != 0 || access(targetFolder.constData(), W_OK) != 0) {
    why = QStringLiteral("The settings file '%1' is read-only").arg(SettingsFile);
    return TFileState::fsReadOnly;
  }
  return TFileState::fsUsable;
}

QString TSettingsStore::LoadSettings(TMyRegistryInfo& info) const {
  const TMyRegistryInfo defaults = DefaultSettings();
  QString why;
  bool writable = true;
  switch (Examine(why)) {
  case TFileState::fsRefused:
    info = defaults;
    return why + QStringLiteral("; it is left alone and the default settings are used.");
  case TFileState::fsUnreachable:
    return why + QStringLiteral("; the settings are not read or saved.");
  case TFileState::fsMissing: {
    const QString folder = QFileInfo(SettingsFile).absolutePath();
    if (const std::string error = platform::MakeOwnFolder(QFile::encodeName(folder).toStdString());
        !error.empty())
      return QString::fromStdString(error) + QStringLiteral("; the settings are not kept.");
    if (access(QFile::encodeName(folder).constData(), W_OK) != 0)
      return QStringLiteral("The settings cannot be kept in '%1': %2")
          .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    break;
  }
  case TFileState::fsReadOnly:
    writable = false; // read and used; the values it lacks are used, not written
    break;
  case TFileState::fsUsable:
    break;
  }
  QSettings file(SettingsFile, QSettings::IniFormat);
  for (const TStoredValue& value : StoredValues) {
    if (ReadValue(file, value, info))
      continue;
    std::visit([&](auto field) { info.*field = defaults.*field; }, value.Field);
    // The remembered output choices are written once there are some; until
    // then the file stays as older versions wrote it.
    if (writable && value.WrittenBy != TWriter::wrOutputChoices)
      WriteValue(file, value, info);
  }
  // A default that could not be written is written again at the next start.
  if (writable)
    file.sync();
  return {};
}

bool TSettingsStore::SaveSettings(const TMyRegistryInfo& info, QString* error) const {
  return SaveValues(info, false, error);
}

bool TSettingsStore::SaveOutputChoices(const TMyRegistryInfo& info) const {
  return SaveValues(info, true, nullptr);
}

bool TSettingsStore::SaveValues(const TMyRegistryInfo& info, bool outputChoices,
                                QString* error) const {
  const TWriter writer = outputChoices ? TWriter::wrOutputChoices : TWriter::wrSettingsWindow;
  QString why;
  const TFileState state = Examine(why);
  if (state != TFileState::fsUsable) {
    if (error)
      *error = state == TFileState::fsMissing
                   ? QStringLiteral("The settings file '%1' does not exist").arg(SettingsFile)
                   : why;
    return false;
  }
  QSettings file(SettingsFile, QSettings::IniFormat);
  for (const TStoredValue& value : StoredValues)
    if (value.WrittenBy == writer)
      WriteValue(file, value, info);
  file.sync();
  if (file.status() == QSettings::NoError)
    return true;
  if (error)
    *error = QStringLiteral("The settings could not be written to '%1'").arg(SettingsFile);
  return false;
}

QString TSettingsStore::ReadVersion() const {
  QString why;
  const TFileState state = Examine(why);
  if (state != TFileState::fsUsable && state != TFileState::fsReadOnly)
    return {};
  const QSettings file(SettingsFile, QSettings::IniFormat);
  return ReadText(file.value("Version")).value_or(QString());
}

} // namespace app
