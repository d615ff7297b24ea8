/*
 * Starts a program with posix_spawn, with its standard output and standard error on two pipes, and
 * collects both while a test waits for some text or for the end. WaitForOut and Finish both read
 * through ReadSome, which polls the pipes and appends to Out and Err. The destructor kills and
 * reaps a program that Finish did not reap.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace testsupport {
namespace {

// poll's timeout: a minute with no output on either pipe makes ReadSome return false.
constexpr int kSilenceMs = 60000; // only a hung program is silent this long

// The test's environment with `extra` laid over it, as NAME=VALUE texts.
std::vector<std::string> Environment(const std::map<std::string, std::string>& extra) {
  // A map lets `extra` override inherited names and sorts the result by name. Entries without '='
  // are dropped.
  std::map<std::string, std::string> values;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    if (equals != std::string::npos)
      values[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : extra)
    values[name] = value;
  std::vector<std::string> texts;
  for (const auto& [name, value] : values)
    texts.push_back(name + "=" + value);
  return texts;
}

// The pointers point into `texts`, which must outlive their use. The final null ends the list, as
// argv and envp need.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

} // namespace

TProgramRun::TProgramRun(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment) {
  int out[2], err[2];
  // O_CLOEXEC closes the original pipe ends in the child at exec, leaving only the dup2 copies on
  // descriptors 1 and 2.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("Could not make the pipes for " + program);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> argumentTexts{program};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environmentTexts = Environment(environment);
  // posix_spawn does not search PATH, so `program` must be a path; it is also passed as argument
  // 0.
  const int spawned =
      posix_spawn(&Pid, program.c_str(), &actions, nullptr, Pointers(argumentTexts).data(),
                  Pointers(environmentTexts).data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write ends so a read returns end of file once the child has exited.
  close(out[1]);
  close(err[1]);
  OutRead = out[0];
  ErrRead = err[0];
  // The read ends are already stored, so the destructor closes them; Pid -1 keeps it from killing
  // anything.
  if (spawned != 0) {
    Pid = -1;
    throw std::runtime_error("Could not start " + program);
  }
}

TProgramRun::~TProgramRun() {
  if (Pid > 0) {
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
  }
  if (OutRead >= 0)
    close(OutRead);
  if (ErrRead >= 0)
    close(ErrRead);
}

bool TProgramRun::WaitForOut(const std::string& text) {
  while (Out.find(text) == std::string::npos)
    if (!ReadSome())
      return false;
  return true;
}

void TProgramRun::Signal(int signalNumber) {
  kill(Pid, signalNumber);
}

int TProgramRun::Finish() {
  // Reads until both pipes are closed or silent, then reaps the child. A program ended by a signal
  // gives -1.
  while (ReadSome()) {
  }
  int status = 0;
  waitpid(Pid, &status, 0);
  Pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool TProgramRun::ReadSome() {
  int* fds[2] = {&OutRead, &ErrRead};
  std::string* texts[2] = {&Out, &Err};
  while (OutRead >= 0 || ErrRead >= 0) {
    // A closed stream is -1, which poll passes over.
    pollfd streams[2] = {{OutRead, POLLIN, 0}, {ErrRead, POLLIN, 0}};
    // A timeout or a poll error returns false.
    if (poll(streams, 2, kSilenceMs) <= 0)
      return false;
    bool read = false;
    for (int i = 0; i < 2; ++i) {
      // Any event, including hang-up, triggers a read. A read of zero or less closes that pipe and
      // marks it -1.
      if (streams[i].revents == 0)
        continue;
      char buffer[4096];
      const ssize_t n = ::read(*fds[i], buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<size_t>(n));
        read = true;
      } else {
        close(*fds[i]);
        *fds[i] = -1;
      }
    }
    // Returns as soon as some bytes arrived, and loops while only closes happened.
    if (read)
      return true;
  }
  // False once both pipes are closed.
  return false;
}

} // namespace testsupport
