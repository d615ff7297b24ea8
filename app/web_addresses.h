// The product's pages and its update file on the maker's web site. The
// site's address is chosen when the program is built (CMake cache variables
// KV_WEB_SITE and KV_UPDATE_SERVER); the paths on it are fixed.
#pragma once

#include <QString>
#include <QUrl>

namespace app {

// Default of the HelpURL setting: the product's help page.
QString ProductHelpPage();

// Default of the HomePage setting: the product's page.
QString ProductHomePage();

// The server that publishes the update file, as built in.
QUrl DefaultUpdateServer();

// The update file's address on a server (scheme, host and port are taken
// from server, the path is the product's fixed one).
QUrl UpdateFileUrl(const QUrl& server);

} // namespace app
