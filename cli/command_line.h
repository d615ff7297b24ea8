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
