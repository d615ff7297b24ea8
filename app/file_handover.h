// A second start of the desktop program hands its files to the running one
// (a file manager's "Open with", the desktop entry's %F), which adds them and
// comes to the front. The running program listens on a local socket in the
// user's private runtime folder, beside its single-instance lock; the
// second start connects, writes the files' absolute paths, one per line,
// and ends.
//
// Main thread only (the Qt event loop delivers the server's files).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;

namespace app {

class TFileHandoverServer : public QObject {
public:
  // Files from a second start, possibly none (then it only asks to be shown).
  using TFilesHandler = std::function<void(const QStringList& files)>;

  explicit TFileHandoverServer(TFilesHandler handler, QObject* parent = nullptr);
  // Listens at `socketPath`; only the holder of the single-instance lock
  // calls it, so a socket left there by an ended program is replaced.
  // False, with the reason in Error(), when it cannot listen.
  bool Listen(const QString& socketPath);
  const QString& Error() const { return FError; }

private:
  void Accept();

  TFilesHandler Handler;
  QLocalServer* Server;
  QString FError;
};

// The second start's side: hands `files` (made absolute against the
// current folder) to the program listening at `socketPath`. False when no
// program answered within `timeoutMs`.
bool HandOverFiles(const QString& socketPath, const QStringList& files, int timeoutMs);

} // namespace app
