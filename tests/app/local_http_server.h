// A small HTTP server on 127.0.0.1 for the tests of the update check. It
// runs on the test's own thread: the check's wait for its reply is an event
// loop that serves it. Each path gets its canned response (404 when it has
// none), or no answer at all; every request head is kept.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace apptest {

// A whole response; without a length the body ends where the connection
// closes.
inline QByteArray HttpResponse(int status, const QByteArray& body,
                               const QByteArray& extraHeaders = {}, bool withLength = true) {
  QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
  response += "Connection: close\r\n" + extraHeaders;
  if (withLength)
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  return response + "\r\n" + body;
}

class TLocalHttpServer {
public:
  TLocalHttpServer() {
    if (!Server.listen(QHostAddress::LocalHost, 0))
      throw std::runtime_error("The test server could not listen: " +
                               Server.errorString().toStdString());
    QObject::connect(&Server, &QTcpServer::newConnection, [this] { Accept(); });
  }

  QUrl Url() const { return QUrl(QString("http://127.0.0.1:%1").arg(Server.serverPort())); }

  void Serve(const QString& path, QByteArray response) { Responses[path] = std::move(response); }
  // Accept connections and read the requests, but never answer.
  void NeverAnswer() { Silent = true; }
  // Send each response's head at once and its body one byte per interval:
  // every read gets data in time, the whole answer takes long.
  void Trickle(int intervalMs) { TrickleMs = intervalMs; }

  const std::vector<QByteArray>& RequestHeads() const { return Heads; }

private:
  void Accept() {
    while (QTcpSocket* socket = Server.nextPendingConnection()) { // owned by Server
      socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); // no wait for an ACK
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(*socket); });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  }

  void Read(QTcpSocket& socket) {
    const QByteArray head = socket.property("head").toByteArray() + socket.readAll();
    socket.setProperty("head", head);
    if (!head.endsWith("\r\n\r\n"))
      return;
    Heads.push_back(head);
    if (Silent)
      return;
    const QString path = QString::fromLatin1(head.split(' ').value(1));
    const auto response = Responses.find(path);
    const QByteArray answer =
        response != Responses.end() ? response->second : HttpResponse(404, "Not found");
    if (TrickleMs > 0) {
      SendByByte(socket, answer);
      return;
    }
    socket.write(answer);
    socket.disconnectFromHost();
  }

  void SendByByte(QTcpSocket& socket, const QByteArray& answer) {
    auto* timer = new QTimer(&socket); // goes with the socket
    const qsizetype bodyStart = answer.indexOf("\r\n\r\n") + 4;
    socket.write(answer.left(bodyStart));
    auto sent = std::make_shared<qsizetype>(bodyStart);
    QObject::connect(timer, &QTimer::timeout, &socket, [&socket, timer, answer, sent] {
      socket.write(answer.mid((*sent)++, 1));
      if (*sent >= answer.size()) {
        timer->stop();
        socket.disconnectFromHost();
      }
    });
    timer->start(TrickleMs);
  }

  QTcpServer Server;
  std::map<QString, QByteArray> Responses;
  bool Silent = false;
  int TrickleMs = 0;
  std::vector<QByteArray> Heads;
};

} // namespace apptest
