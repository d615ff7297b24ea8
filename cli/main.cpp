// kvconvert: converts files from a terminal or a script with the desktop
// program's formats and job list. See `kvconvert --help`.
#include "cli/batch_monitor.h"
#include "cli/batch_run.h"
#include "cli/command_line.h"
#include "cli/format_list.h"
#include "cli/termination_signals.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int TerminalWidth(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

} // namespace

int main(int argc, char** argv) {
  // Before any other thread exists, so that every thread leaves the stop
  // stop signals to the one that waits for them.
  cli::TTerminationSignals stopSignals;
  // A reader that goes away (`kvconvert --json ... | head`) must not end
  // the program in the middle of writing its outputs.
  std::signal(SIGPIPE, SIG_IGN);
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("kvconvert"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KV_VERSION));

  cli::TCommandLine commandLine;
  // From argv itself: the application's copy loses the bytes of names that
  // are not UTF-8.
  const cli::TParsedArguments parsed = commandLine.Parse(cli::ArgumentList(argc, argv));
  if (!parsed.Error.empty()) {
    std::fprintf(stderr, "kvconvert: %s\n%s", parsed.Error.c_str(),
                 cli::TCommandLine::UsageText().c_str());
    return cli::kExitWrongArguments;
  }
  switch (parsed.Command) {
  case cli::TCommand::cmHelp:
    std::fputs(commandLine.HelpText().c_str(), stdout);
    return cli::kExitConverted;
  case cli::TCommand::cmVersion:
    std::printf("kvconvert %s\n", KV_VERSION);
    return cli::kExitConverted;
  case cli::TCommand::cmListFormats:
    std::fputs(cli::FormatListText().c_str(), stdout);
    return cli::kExitConverted;
  case cli::TCommand::cmConvert:
    break;
  }
  cli::TBatchStreams streams;
  streams.ErrIsTerminal = isatty(STDERR_FILENO) == 1;
  streams.TerminalWidth = TerminalWidth(STDERR_FILENO);
  return cli::RunBatch(parsed.Request, stopSignals, streams);
}
