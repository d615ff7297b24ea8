// kvconvert's arguments: the options, their checks and the help text, on
// Qt's command-line parser.
#pragma once

#include "cli/batch_request.h"

#include <QCommandLineParser>
#include <QStringList>

#include <string>

namespace cli {

enum class TCommand { cmConvert, cmHelp, cmVersion, cmListFormats };

struct TParsedArguments {
  TCommand Command = TCommand::cmConvert;
  TBatchRequest Request;
  std::string Error; // not empty: the arguments are wrong
};

// The program's arguments as texts that keep every byte: a file name need
// not be UTF-8, and any name that exists must reach the file system as it
// was given. Bytes that are not UTF-8 are held as the code points
// U+DC80..U+DCFF, and ArgumentBytes gives them back.
QStringList ArgumentList(int argc, const char* const* argv);
std::string ArgumentBytes(const QString& text);

// A file name that the media libraries cannot read as a protocol: a
// relative name with a colon before its first slash ("file:x.mp4",
// "pipe:1") gets "./" before it, so it stays the file of that name.
std::string LocalFileName(const std::string& name);

class TCommandLine {
public:
  TCommandLine();

  // `arguments` starts with the program's name.
  TParsedArguments Parse(const QStringList& arguments);
  std::string HelpText() const;
  // The one-line usage that follows an error.
  static std::string UsageText();

private:
  QCommandLineParser Parser;
};

} // namespace cli
