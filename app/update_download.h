// Fetches the update file: one HTTP(S) GET with the request settings the
// update server expects, written into a local file. The download runs on
// the event loop of the thread that starts it (which needs a running Qt
// application) and never waits: its end is reported from that loop.
#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace app {

// An update file is a few lines; anything longer is refused.
inline constexpr qint64 UpdateFileMaxBytes = 64 * 1024;
// A wait for data (connecting included) longer than this ends the request.
inline constexpr std::chrono::milliseconds UpdateReadTimeout{5000};
// The whole exchange, however the server paces its bytes, ends by then.
inline constexpr std::chrono::milliseconds UpdateDeadline{20000};
// Redirects followed before the request fails (never from HTTPS to HTTP).
inline constexpr int UpdateMaxRedirects = 5;

inline constexpr char UpdateUserAgent[] = "Mozilla/3.0 (compatible; Indy Library)";
inline constexpr char UpdateAccept[] = "text/html, */*";
inline constexpr char UpdateContentType[] = "text/html";

// How a download ended: Failure says why it did not succeed, in a few words
// for the user ("Connection refused", "the server answered 404 Not Found").
struct TDownloadResult {
  bool Succeeded = false;
  QString Failure;
};

// GETs url into localFile. The body goes into a temporary file beside
// localFile that replaces it only when the whole body arrived with a
// success status, so a failed download leaves what was there. Fails on no
// connection, a read wait or the deadline passed, a status other than 2xx,
// too many redirects, a body over UpdateFileMaxBytes, a write error.
class TUpdateDownload {
public:
  using TEnded = std::function<void(const TDownloadResult&)>;

  // Starts the request and returns at once; `ended` is called once, from
  // the event loop (never from within this constructor), and may destroy
  // the download. http is borrowed and outlives the download; its proxy
  // settings are the request's.
  TUpdateDownload(QNetworkAccessManager& http, const QUrl& url, const QString& localFile,
                  std::chrono::milliseconds deadline, TEnded ended);
  // A download still going is abandoned: the request ends, the local file
  // stays as it was and `ended` is not called.
  ~TUpdateDownload();
  TUpdateDownload(const TUpdateDownload&) = delete;
  TUpdateDownload& operator=(const TUpdateDownload&) = delete;

private:
  class TRequest;
  std::unique_ptr<TRequest> Request;
};

} // namespace app
