// Fetching the update file (see update_download.h).
#include "app/update_download.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

#include <memory>

namespace app {
namespace {

QNetworkRequest UpdateRequest(const QUrl& url) {
  QNetworkRequest request(url);
  request.setTransferTimeout(UpdateReadTimeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(UpdateMaxRedirects);
  request.setHeader(QNetworkRequest::UserAgentHeader, UpdateUserAgent);
  request.setHeader(QNetworkRequest::ContentTypeHeader, UpdateContentType);
  request.setRawHeader("Accept", UpdateAccept);
  return request;
}

// Moves what has arrived into the file while the body stays within the
// limit; once it would pass the limit, ends the request.
class TBodyWriter {
public:
  TBodyWriter(QNetworkReply& reply, QSaveFile& file) : Reply(reply), File(file) {}

  void AnnouncedLength() {
    const QVariant length = Reply.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > UpdateFileMaxBytes)
      Refuse();
  }

  void Arrived() {
    if (Refused || !Reply.isOpen())
      return;
    const QByteArray chunk = Reply.readAll();
    Received += chunk.size();
    if (Received > UpdateFileMaxBytes)
      Refuse();
    else if (File.write(chunk) != chunk.size())
      Refuse();
  }

  bool Failed() const { return Refused; }

private:
  void Refuse() {
    Refused = true;
    Reply.abort();
  }

  QNetworkReply& Reply;
  QSaveFile& File;
  qint64 Received = 0;
  bool Refused = false;
};

bool SucceededWholly(const QNetworkReply& reply) {
  const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  return reply.error() == QNetworkReply::NoError && status >= 200 && status < 300;
}

} // namespace

bool DownloadUpdateFile(QNetworkAccessManager& http, const QUrl& url, const QString& localFile) {
  QSaveFile file(localFile);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  const std::unique_ptr<QNetworkReply> reply(http.get(UpdateRequest(url)));
  TBodyWriter writer(*reply, file);
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged,
                   [&writer] { writer.AnnouncedLength(); });
  QObject::connect(reply.get(), &QNetworkReply::readyRead, [&writer] { writer.Arrived(); });
  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished())
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  writer.Arrived();
  // Without a commit the temporary file is removed and localFile is left.
  return !writer.Failed() && SucceededWholly(*reply) && file.commit();
}

} // namespace app
