/*
 * Passes a second start's files to the running program over a local socket: the client writes
 * newline-ended absolute paths and disconnects, and the server buffers each connection apart,
 * splitting it into lines only once that connection has disconnected.
 */
#include "app/file_handover.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace app {

namespace {

// A list of paths is small; anything far larger is not from our program.
constexpr qint64 kMaxMessageBytes = 4 << 20;

} // namespace

TFileHandoverServer::TFileHandoverServer(TFilesHandler handler, QObject* parent)
    : QObject(parent), Handler(std::move(handler)), Server(new QLocalServer(this)) {
  Server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(Server, &QLocalServer::newConnection, this, &TFileHandoverServer::Accept);
}

bool TFileHandoverServer::Listen(const QString& socketPath) {
  // Removes a socket left by an ended program, which would otherwise make listen fail.
  QLocalServer::removeServer(socketPath);
  if (!Server->listen(socketPath)) {
    FError = QStringLiteral("Could not listen at '%1': %2").arg(socketPath, Server->errorString());
    return false;
  }
  return true;
}

// Each connection is read to its end, then its files are handed on.
void TFileHandoverServer::Accept() {
  while (QLocalSocket* socket = Server->nextPendingConnection()) {
    auto message = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [socket, message] {
      message->append(socket->readAll());
      // Past 4 << 20 bytes, 4,194,304, the buffered bytes are dropped and the connection aborted.
      if (message->size() > kMaxMessageBytes) {
        message->clear();
        socket->abort();
      }
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, message] {
      // Takes bytes left after the last readyRead; deleteLater waits for the event loop, so the
      // socket is still usable below.
      message->append(socket->readAll());
      socket->deleteLater();
      QStringList files;
      for (const QByteArray& line : message->split('\n')) {
        if (!line.isEmpty()) {
          files << QFile::decodeName(line);
        }
      }
      Handler(files);
    });
  }
}

bool HandOverFiles(const QString& socketPath, const QStringList& files, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(timeoutMs)) {
    return false;
  }
  QByteArray message;
  for (const QString& file : files) {
    message += QFile::encodeName(QFileInfo(file).absoluteFilePath()) + '\n';
  }
  socket.write(message);
  // One wait may flush only part of a long list.
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(timeoutMs)) {
      return false;
    }
  }
  socket.disconnectFromServer();
  // The server may already have closed the connection; otherwise wait for the disconnect.
  return socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(timeoutMs);
}

} // namespace app
