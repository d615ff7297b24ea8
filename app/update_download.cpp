// Fetching the update file (see update_download.h).
#include "app/update_download.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QSaveFile>
#include <QTimer>

namespace app {
namespace {

QNetworkRequest UpdateRequest(const QUrl& url) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(UpdateMaxRedirects);
  request.setHeader(QNetworkRequest::UserAgentHeader, UpdateUserAgent);
  request.setHeader(QNetworkRequest::ContentTypeHeader, UpdateContentType);
  request.setRawHeader("Accept", UpdateAccept);
  return request;
}

QString Seconds(std::chrono::milliseconds wait) {
  return QString::number(static_cast<double>(wait.count()) / 1000.0, 'g', 3) + " s";
}

} // namespace

// One request with its file and its two clocks. Every connection has
// Context as its receiver, so none reaches a request that is gone.
class TUpdateDownload::TRequest {
public:
  TRequest(QNetworkAccessManager& http, const QUrl& url, const QString& localFile,
           std::chrono::milliseconds deadline, TEnded ended)
      : Http(http), File(localFile), Ended(std::move(ended)) {
    if (!File.open(QIODevice::WriteOnly)) {
      Failure = QString("could not write '%1': %2").arg(localFile, File.errorString());
      PostEnd();
      return;
    }
    Reply = http.get(UpdateRequest(url));
    QObject::connect(Reply, &QNetworkReply::metaDataChanged, &Context, [this] { Announced(); });
    QObject::connect(Reply, &QNetworkReply::readyRead, &Context, [this] { Arrived(); });
    QObject::connect(Reply, &QNetworkReply::redirected, &Context, [this] { ReadWait.start(); });
    QObject::connect(Reply, &QNetworkReply::finished, &Context, [this] { Finished(); });

    ReadWait.setSingleShot(true);
    ReadWait.setInterval(UpdateReadTimeout);
    QObject::connect(&ReadWait, &QTimer::timeout, &Context, [this] {
      Refuse("the server sent nothing for " + Seconds(UpdateReadTimeout));
    });
    ReadWait.start();
    Deadline.setSingleShot(true);
    Deadline.setInterval(deadline);
    QObject::connect(&Deadline, &QTimer::timeout, &Context, [this, deadline] {
      Refuse("no complete answer within " + Seconds(deadline));
    });
    Deadline.start();
  }

  ~TRequest() {
    if (!Reply)
      return;
    QObject::disconnect(Reply, nullptr, &Context, nullptr);
    if (!Reply->isFinished())
      Reply->abort();
    Reply->deleteLater(); // it may be sending one of its signals right now
  }

private:
  void Announced() {
    ReadWait.start();
    const QVariant length = Reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > UpdateFileMaxBytes)
      RefuseTooLong();
  }

  // Moves what has arrived into the file while the body stays within the
  // limit.
  void Arrived() {
    ReadWait.start();
    if (!Failure.isEmpty() || !Reply->isOpen())
      return;
    const QByteArray chunk = Reply->readAll();
    Received += chunk.size();
    if (Received > UpdateFileMaxBytes)
      RefuseTooLong();
    else if (File.write(chunk) != chunk.size())
      Refuse(QString("could not write '%1': %2").arg(File.fileName(), File.errorString()));
  }

  void RefuseTooLong() {
    Refuse(QString("the update file is larger than %1 KiB").arg(UpdateFileMaxBytes / 1024));
  }

  // Ends the request for a reason of ours; the reply then finishes.
  void Refuse(const QString& why) {
    if (Failure.isEmpty())
      Failure = why;
    if (!Reply->isFinished())
      Reply->abort();
  }

  void Finished() {
    ReadWait.stop();
    Deadline.stop();
    Arrived();
    if (Failure.isEmpty())
      Failure = ReplyFailure();
    // Without a commit the temporary file is removed and the local file left.
    if (Failure.isEmpty() && !File.commit())
      Failure = QString("could not write '%1': %2").arg(File.fileName(), File.errorString());
    PostEnd();
  }

  // The end is reported from a turn of the loop of its own, outside the
  // reply's signals, and through the manager rather than Context: whoever
  // is told may destroy this request.
  void PostEnd() {
    QTimer::singleShot(0, &Http, [this, alive = std::weak_ptr<bool>(Alive)] {
      if (const std::shared_ptr<bool> stillHere = alive.lock())
        End();
    });
  }

  QString ReplyFailure() const {
    const int status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The last of too many redirects is not the server's answer.
    if (status != 0 && (status < 200 || status >= 300) &&
        Reply->error() != QNetworkReply::TooManyRedirectsError) {
      const QString phrase =
          Reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
      return QString("the server answered %1 %2").arg(status).arg(phrase).trimmed();
    }
    if (Reply->error() != QNetworkReply::NoError)
      return Reply->errorString();
    return {};
  }

  void End() {
    TDownloadResult result;
    result.Succeeded = Failure.isEmpty();
    result.Failure = Failure;
    TEnded ended = std::move(Ended); // called once
    Ended = nullptr;
    if (ended)
      ended(result);
  }

  QNetworkAccessManager& Http;
  const std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
  QObject Context;
  QSaveFile File;
  QNetworkReply* Reply = nullptr; // ours; a child of the manager until deleted
  QTimer ReadWait;
  QTimer Deadline;
  qint64 Received = 0;
  QString Failure; // empty while nothing went wrong
  TEnded Ended;
};

TUpdateDownload::TUpdateDownload(QNetworkAccessManager& http, const QUrl& url,
                                 const QString& localFile, std::chrono::milliseconds deadline,
                                 TEnded ended)
    : Request(std::make_unique<TRequest>(http, url, localFile, deadline, std::move(ended))) {}

TUpdateDownload::~TUpdateDownload() = default;

} // namespace app
