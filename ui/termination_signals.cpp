/*
 * Turns SIGTERM and SIGINT into a Qt signal on the GUI thread. The handler writes one byte to a
 * non-blocking pipe, and a socket notifier watches the pipe's read end. The slot then drains the
 * pipe, emits terminationRequested and ends the event loop.
 */
#include "ui/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace ui {

namespace {

int SignalPipe[2] = {-1, -1};

void WriteSignal(int) {
  // write can change errno in the middle of whatever code the signal interrupted, so errno is put
  // back.
  const int savedErrno = errno;
  const char byte = 1;
  (void)!write(SignalPipe[1], &byte, 1);
  errno = savedErrno;
}

void SetHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

} // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {
  if (pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error("Could not create the pipe for the end signals");
  }
  Notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
  connect(Notifier, &QSocketNotifier::activated, this, &TTerminationSignals::ReadSignal);
  SetHandler(WriteSignal);
}

TTerminationSignals::~TTerminationSignals() {
  // The handlers go back to the default before the pipe closes, so a late signal never writes to a
  // closed descriptor.
  SetHandler(SIG_DFL);
  delete Notifier;
  close(SignalPipe[0]);
  close(SignalPipe[1]);
  SignalPipe[0] = SignalPipe[1] = -1;
}

void TTerminationSignals::ReadSignal() {
  char bytes[16];
  // Reads until the non-blocking pipe is empty, so several signals that arrive together give one
  // emission.
  while (read(SignalPipe[0], bytes, sizeof bytes) > 0) {
  }
  FReceived = true;
  emit terminationRequested();
  QCoreApplication::exit(0);
}

} // namespace ui
