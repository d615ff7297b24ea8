// The product's web addresses (see web_addresses.h).
#include "app/web_addresses.h"

#ifndef KV_WEB_SITE
#error "KV_WEB_SITE (scheme and host of the product's web site) is set by the build"
#endif
#ifndef KV_UPDATE_SERVER
#error "KV_UPDATE_SERVER (scheme and host of the update server) is set by the build"
#endif

namespace app {
namespace {

// This path is shared by the home page, the help page and the update file. It starts and ends with
// a slash so it joins the built-in scheme and host and the suffixes below.
constexpr char ProductPath[] = "/products/multimedia/kelvaro-video-converter/";

} // namespace

QString ProductHelpPage() {
  return QStringLiteral(KV_WEB_SITE) + ProductPath + "help/";
}

QString ProductHomePage() {
  return QStringLiteral(KV_WEB_SITE) + ProductPath;
}

QUrl DefaultUpdateServer() {
  return QUrl(QStringLiteral(KV_UPDATE_SERVER));
}

// setPath replaces any path the server address has, while scheme, host and port stay as given.
QUrl UpdateFileUrl(const QUrl& server) {
  QUrl url = server;
  url.setPath(QString(ProductPath) + "update/Update.ini");
  return url;
}

} // namespace app
