/*
 * Turns kvconvert's arguments into a TParsedArguments. ArgumentList first makes each argv entry a
 * QString that keeps bytes which are not UTF-8 as escape code points. The constructor registers
 * the options on a QCommandLineParser, and Parse checks them in a fixed order, stopping at the
 * first error with its text in Error and a request that may be partly filled. Texts go back to
 * bytes through ArgumentBytes, and file and folder names pass through LocalFileName so that no
 * name is read as a protocol.
 */
#include "cli/command_line.h"

#include "app/settings_record.h"
#include "cli/file_list.h"
#include "cli/page_choices.h"

#include <array>

namespace cli {
namespace {

using converter::TConvertPriority;
using converter::TLogLevel;

// The option names, spelled once.
const QString kFormat = QStringLiteral("format");
const QString kOutputDir = QStringLiteral("output-dir");
const QString kSet = QStringLiteral("set");
const QString kStart = QStringLiteral("start");
const QString kEnd = QStringLiteral("end");
const QString kVolume = QStringLiteral("volume");
const QString kOverwrite = QStringLiteral("overwrite");
const QString kCopyTimestamp = QStringLiteral("copy-timestamp");
const QString kJobs = QStringLiteral("jobs");
const QString kPriority = QStringLiteral("priority");
const QString kLogLevel = QStringLiteral("log-level");
const QString kLog = QStringLiteral("log");
const QString kJson = QStringLiteral("json");
const QString kListFormats = QStringLiteral("list-formats");
const QString kFromFile = QStringLiteral("from-file");

// Times reach the engine in milliseconds of 32 bits.
constexpr int kMaxSeconds = 2147483;

// The settings window's names for the priorities and the log levels, in
// the order of their ordinals.
constexpr std::array<const char*, 4> kPriorityNames = {"idle", "lowest", "lower", "normal"};
// OrdinalOf's index is cast straight to TLogLevel, and kPriorityNames's index to TConvertPriority,
// so inserting or reordering a name shifts every later level: "debug" is 3 here.
constexpr std::array<const char*, 5> kLogLevelNames = {"none", "error", "info", "debug", "all"};

// Plain UTF-8 decoding for the alias table's texts; unlike ArgumentText it keeps no stray bytes.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Every value leaves the parser through here, so an escaped byte in a file name, box or item
// reaches the request as the byte given.
std::string S(const QString& text) {
  return ArgumentBytes(text);
}

// A byte b that is not UTF-8 becomes the code point 0xDC00 + b. Only bytes 0x80..0xFF are ever
// escaped, because anything lower is a one-byte sequence, so 0x80 maps to U+DC80 and 0xFF to
// U+DCFF. Valid UTF-8 never decodes to a lone surrogate, so these code points come only from
// escapes.
constexpr char16_t kFirstEscapedByte = 0xDC80;

// Puts ", " before every name but the first: kPriorityNames gives "idle, lowest, lower, normal".
template <std::size_t N> std::string Joined(const std::array<const char*, N>& names) {
  std::string text;
  for (const char* name : names)
    text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

// A name of the list (without regard to case) or its ordinal in digits.
template <std::size_t N>
int OrdinalOf(const std::array<const char*, N>& names, const QString& value) {
  // Digits are tried first, so "2" is the third name, and an out-of-range number such as "7" or
  // "-1" gives -1 at once without being matched as a name; otherwise "LOWER" finds "lower" at 2.
  bool number = false;
  const int ordinal = value.toInt(&number);
  if (number)
    return ordinal >= 0 && ordinal < static_cast<int>(N) ? ordinal : -1;
  for (std::size_t i = 0; i < N; ++i)
    if (value.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  return -1;
}

// A whole number within [low, high]; the error names the option.
std::optional<int> WholeNumber(const QString& value, int low, int high, const QString& option,
                               std::string& error) {
  // On failure it sets the error and returns nullopt, which the callers' assignments inside their
  // if conditions turn into an early return: "--volume 300" gives "--volume takes a whole number
  // from 1 to 255, not '300'".
  bool number = false;
  const int n = value.toInt(&number);
  if (number && n >= low && n <= high)
    return n;
  error = "--" + S(option) + " takes a whole number from " + std::to_string(low) + " to " +
          std::to_string(high) + ", not '" + S(value) + "'";
  return std::nullopt;
}

} // namespace

namespace {

// The length of the UTF-8 sequence at `at`, 0 when none starts there (a
// stray or overlong byte, a cut sequence, an encoded surrogate).
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  // The lead byte's high bits fix the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
  // continuation byte or 0xF8..0xFF gives 0.
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x06 ? 2 : (lead >> 4) == 0x0E ? 3
                                          : (lead >> 3) == 0x1E   ? 4
                                                                  : 0;
  // A sequence cut off by the argument's end counts as stray, so a final "\xE2\x82" gives 0 at its
  // lead.
  if (length == 0 || at + length > bytes.size())
    return 0;
  if (length == 1)
    return 1;
  // Qt's decoder judges validity: an overlong, surrogate or badly continued sequence such as C0 AF
  // decodes to replacement characters, so encoding it again gives different bytes.
  const QByteArray sequence(bytes.data() + at, static_cast<qsizetype>(length));
  return QString::fromUtf8(sequence).toUtf8() == sequence ? length : 0;
}

QString ArgumentText(std::string_view bytes) {
  const QByteArray whole(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QString text = QString::fromUtf8(whole);
  // Fast path: an argument that survives the UTF-8 round trip whole has nothing to escape.
  if (text.toUtf8() == whole)
    return text;
  text.clear();
  std::size_t run = 0; // start of the UTF-8 run not yet taken
  // Valid sequences only extend the pending run; each bad byte flushes the run before it and
  // becomes its own escape, so "a\xFFb" becomes "a", U+DCFF, "b".
  for (std::size_t at = 0; at < bytes.size();) {
    if (const std::size_t length = Utf8SequenceLength(bytes, at)) {
      at += length;
      continue;
    }
    text += QString::fromUtf8(bytes.data() + run, static_cast<qsizetype>(at - run));
    text += QChar(static_cast<char16_t>(kFirstEscapedByte - 0x80 +
                                        static_cast<unsigned char>(bytes[at])));
    run = ++at;
  }
  return text + QString::fromUtf8(bytes.data() + run, static_cast<qsizetype>(bytes.size() - run));
}

} // namespace

QStringList ArgumentList(int argc, const char* const* argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments.append(ArgumentText(argv[i]));
  return arguments;
}

// The loop goes one place past the end so that its last pass flushes the tail. Each escape, and
// the end, writes the text since the previous escape as UTF-8 and then that escape's byte: "a",
// U+DCFF, "b" gives 0x61 0xFF 0x62.
std::string ArgumentBytes(const QString& text) {
  std::string bytes;
  qsizetype start = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool escaped =
        i < text.size() && text[i].unicode() >= kFirstEscapedByte && text[i].unicode() <= 0xDCFF;
    if (i < text.size() && !escaped)
      continue;
    bytes += text.mid(start, i - start).toStdString();
    if (escaped)
      bytes += static_cast<char>(text[i].unicode() - (kFirstEscapedByte - 0x80));
    start = i + 1;
  }
  return bytes;
}

// The name is kept as it is when it is empty, absolute, has no colon, or has a slash before its
// colon ("dir/a:b"). With no slash, find gives npos, so any colon counts: "pipe:1" becomes
// "./pipe:1".
std::string LocalFileName(const std::string& name) {
  const std::size_t colon = name.find(':');
  if (name.empty() || name.front() == '/' || colon == std::string::npos ||
      colon > name.find('/'))
    return name;
  return "./" + name;
}

TCommandLine::TCommandLine() {
  Parser.setApplicationDescription(QStringLiteral(
      "Converts media files to one of Kelvaro Video Converter's output formats, each FILE into "
      "one output file, as the desktop program converts a batch with the same choices."));
  Parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Media files to convert."),
                               QStringLiteral("FILE..."));
  Parser.addOptions({
      {kFromFile,
       QStringLiteral("Also convert the files named in LIST, one a line (- reads them from "
                      "standard input), for more files than a command line takes. Empty lines "
                      "are skipped; a CR before the end of a line is not part of the name."),
       QStringLiteral("LIST")},
      {{QStringLiteral("f"), kFormat},
       QStringLiteral("Output format (see --list-formats); 'other' is a DVD job. Default: mp4."),
       QStringLiteral("name")},
      {{QStringLiteral("o"), kOutputDir},
       QStringLiteral("Folder for the outputs (made when missing). Default: the first file's "
                      "folder."),
       QStringLiteral("dir")},
      {kSet,
       QStringLiteral("A choice of the format's page by its name, e.g. aviVideoEncoder=Xvid."),
       QStringLiteral("box=item")},
  });
  // Parse reads the same ChoiceAliases table, so each alias the help shows is also collected into
  // the request.
  for (const TChoiceAlias& alias : ChoiceAliases())
    Parser.addOption({Q(alias.Name), Q(alias.Description), Q(alias.ValueName)});
  Parser.addOptions({
      {kStart, QStringLiteral("Convert from this second of each file."), QStringLiteral("s")},
      {kEnd, QStringLiteral("Convert up to this second of each file."), QStringLiteral("s")},
      {kVolume, QStringLiteral("Adjust the audio volume (1-255)."), QStringLiteral("n")},
      {kOverwrite, QStringLiteral("Replace existing outputs instead of numbering the new ones.")},
      {kCopyTimestamp,
       QStringLiteral("Copy the input's timestamps (for RealMedia inputs; MP3 jobs).")},
      {{QStringLiteral("j"), kJobs},
       QStringLiteral("Files converted at once; 0 converts them one after another, as 1 "
                      "does. Default: from the settings."),
       QStringLiteral("n")},
      {kPriority, QStringLiteral("Priority of the conversions: idle, lowest, lower or normal."),
       QStringLiteral("level")},
      {kLogLevel, QStringLiteral("Log detail: none, error, info, debug or all."),
       QStringLiteral("level")},
      {kLog,
       QStringLiteral("Write the log lines to this file at the end (- for standard output); "
                      "an existing file is replaced only when it is an earlier log."),
       QStringLiteral("file")},
      {kJson, QStringLiteral("Write one JSON object per event to standard output.")},
      {kListFormats, QStringLiteral("List the formats with their choices and exit.")},
  });
  Parser.addHelpOption();
  Parser.addVersionOption();
}

TParsedArguments TCommandLine::Parse(const QStringList& arguments) {
  TParsedArguments parsed;
  TBatchRequest& request = parsed.Request;
  std::string& error = parsed.Error;
  // A parser error such as an unknown option ends the parse before any command is chosen, even
  // when --help is also given.
  if (!Parser.parse(arguments)) {
    error = S(Parser.errorText());
    return parsed;
  }
  // Help, version and the format list are settled before the file checks, so they need no FILE.
  if (Parser.isSet(QStringLiteral("help"))) {
    parsed.Command = TCommand::cmHelp;
    return parsed;
  }
  if (Parser.isSet(QStringLiteral("version"))) {
    parsed.Command = TCommand::cmVersion;
    return parsed;
  }
  if (Parser.isSet(kListFormats)) {
    parsed.Command = TCommand::cmListFormats;
    return parsed;
  }

  // Files, never protocols: "file:x.mp4" is the file of that name.
  std::vector<std::string> names;
  // Positional names come first, then each --from-file list's names in the order the lists were
  // given.
  for (const QString& file : Parser.positionalArguments())
    names.push_back(S(file));
  // A list's read error ends the parse at once; names gathered so far stay in the local vector and
  // never reach the request.
  for (const QString& list : Parser.values(kFromFile))
    if (error = ReadFileList(S(list), names); !error.empty())
      return parsed;
  for (const std::string& name : names)
    request.Files.push_back(LocalFileName(name));
  if (request.Files.empty()) {
    error = "No files to convert";
    return parsed;
  }
  if (Parser.isSet(kFormat))
    request.FormatName = S(Parser.value(kFormat));
  if (Parser.isSet(kOutputDir)) {
    request.OutputDir = S(Parser.value(kOutputDir));
    // The empty check must come first, because LocalFileName returns an empty name unchanged.
    if (request.OutputDir->empty()) {
      error = "--output-dir needs a folder";
      return parsed;
    }
    request.OutputDir = LocalFileName(*request.OutputDir); // a folder, never a protocol
  }
  for (const QString& value : Parser.values(kSet)) {
    const qsizetype equals = value.indexOf(QLatin1Char('='));
    // equals is -1 without '=' and 0 for an empty box name ("=Xvid"); both are refused, while an
    // empty item ("box=") is kept.
    if (equals <= 0) {
      error = "--set takes box=item (for example aviVideoEncoder=Xvid), not '" + S(value) + "'";
      return parsed;
    }
    // --set choices carry a box name and no alias; the alias choices below carry an alias and no
    // box. Every --set choice comes before every alias choice, whatever their order on the command
    // line.
    request.Choices.push_back({"--set", S(value.left(equals)), "", S(value.mid(equals + 1))});
  }
  for (const TChoiceAlias& alias : ChoiceAliases())
    for (const QString& value : Parser.values(Q(alias.Name)))
      request.Choices.push_back(
          {"--" + std::string(alias.Name), "", std::string(alias.Name), S(value)});

  if (Parser.isSet(kStart) &&
      !(request.StartSeconds = WholeNumber(Parser.value(kStart), 0, kMaxSeconds, kStart, error)))
    return parsed;
  if (Parser.isSet(kEnd) &&
      !(request.EndSeconds = WholeNumber(Parser.value(kEnd), 1, kMaxSeconds, kEnd, error)))
    return parsed;
  // Checked only when both are given: --start 30 --end 30 is refused, --end 31 is taken.
  if (request.StartSeconds && request.EndSeconds && *request.EndSeconds <= *request.StartSeconds) {
    error = "--end (" + std::to_string(*request.EndSeconds) + ") must come after --start (" +
            std::to_string(*request.StartSeconds) + ")";
    return parsed;
  }
  if (Parser.isSet(kVolume) &&
      !(request.Volume = WholeNumber(Parser.value(kVolume), 1, 255, kVolume, error)))
    return parsed;
  request.Overwrite = Parser.isSet(kOverwrite);
  request.CopyTimestamp = Parser.isSet(kCopyTimestamp);
  // 0 is accepted here; the help says it runs the files one after another, as 1 does.
  if (Parser.isSet(kJobs) &&
      !(request.Jobs = WholeNumber(Parser.value(kJobs), 0, app::kMaxThreadCount, kJobs, error)))
    return parsed;
  if (Parser.isSet(kPriority)) {
    const int ordinal = OrdinalOf(kPriorityNames, Parser.value(kPriority));
    if (ordinal < 0) {
      error = "--priority takes " + Joined(kPriorityNames) + ", not '" +
              S(Parser.value(kPriority)) + "'";
      return parsed;
    }
    request.Priority = static_cast<TConvertPriority>(ordinal);
  }
  if (Parser.isSet(kLogLevel)) {
    const int ordinal = OrdinalOf(kLogLevelNames, Parser.value(kLogLevel));
    if (ordinal < 0) {
      error = "--log-level takes " + Joined(kLogLevelNames) + ", not '" +
              S(Parser.value(kLogLevel)) + "'";
      return parsed;
    }
    request.LogLevel = static_cast<TLogLevel>(ordinal);
  }
  if (Parser.isSet(kLog)) {
    request.LogFile = S(Parser.value(kLog));
    if (request.LogFile.empty()) {
      error = "--log needs a file name, or - for standard output";
      return parsed;
    }
  }
  request.Json = Parser.isSet(kJson);
  // Only "-" clashes with --json; --log to a file works with --json.
  if (request.Json && request.LogFile == "-") {
    error = "--log - cannot go with --json: both would write to standard output";
    return parsed;
  }
  return parsed;
}

std::string TCommandLine::HelpText() const {
  // The parser's first line names the program by the path it was started
  // with; the usage names it as the user types it.
  std::string text = S(Parser.helpText());
  // Replaces the parser's usage line, everything before the first newline, and keeps that newline.
  text.replace(0, text.find('\n'), "Usage: kvconvert [options] FILE...");
  return text +
         "\nExit status: 0 every file converted, 1 a file failed (the summary names it and why), "
         "2 wrong arguments, 130 stopped by Ctrl-C or SIGTERM (outputs written so far are closed "
         "files).\n"
         "\nExamples:\n"
         "  kvconvert holiday.mov                          holiday(new).mp4 beside it\n"
         "  kvconvert -f avi -j 2 -o converted/ *.mkv      two files at a time into converted/\n"
         "  kvconvert -f mp3 --audio-bitrate 160 talk.mp4  the sound alone, as MP3\n";
}

std::string TCommandLine::UsageText() {
  return "Usage: kvconvert [options] FILE...\nRun 'kvconvert --help' for the options, "
         "'kvconvert --list-formats' for the formats and their choices.\n";
}

} // namespace cli
