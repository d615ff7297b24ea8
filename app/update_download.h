// Fetches the update file: one HTTP(S) GET with the request settings the
// update server expects, written into a local file. Blocks the calling
// thread (which needs a running Qt application) in a local event loop that
// leaves user input for later, so the windows still paint.
#pragma once

#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace app {

// An update file is a few lines; anything longer is refused.
inline constexpr qint64 UpdateFileMaxBytes = 64 * 1024;
// A wait for data (connecting included) longer than this ends the request.
inline constexpr int UpdateReadTimeoutMs = 5000;
// Redirects followed before the request fails (never from HTTPS to HTTP).
inline constexpr int UpdateMaxRedirects = 5;

inline constexpr char UpdateUserAgent[] = "Mozilla/3.0 (compatible; Indy Library)";
inline constexpr char UpdateAccept[] = "text/html, */*";
inline constexpr char UpdateContentType[] = "text/html";

// GETs url into localFile. The body goes into a temporary file beside
// localFile that replaces it only when the whole body arrived with a
// success status, so a failed download leaves what was there. Returns false
// on any failure: no connection, time-out, a status other than 2xx, too
// many redirects, a body over UpdateFileMaxBytes, a write error.
bool DownloadUpdateFile(QNetworkAccessManager& http, const QUrl& url, const QString& localFile);

} // namespace app
