/*
 * Maps picture names to SVG resources under :/art/ by lower-casing them, renders them into pixmaps
 * and caches those in QPixmapCache by path, size and pixel ratio. CheckedPath throws
 * TMissingPicture for an empty or absent name, so the drawing functions throw before rendering,
 * while HasPicture only answers yes or no.
 */
#include "ui/artwork.h"

#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace ui {

namespace {

QString ResourcePath(const QString& name) {
  // The lower-casing is what makes lookups ignore case: "SMOK1" becomes ":/art/smok1.svg".
  return QStringLiteral(":/art/") + name.toLower() + QStringLiteral(".svg");
}

QString CheckedPath(const QString& name) {
  const QString path = ResourcePath(name);
  if (name.isEmpty() || !QFile::exists(path)) {
    throw TMissingPicture(name);
  }
  return path;
}

} // namespace

TMissingPicture::TMissingPicture(const QString& name)
    : std::runtime_error("Picture resource '" + name.toStdString() + "' not found") {}

bool HasPicture(const QString& name) {
  return !name.isEmpty() && QFile::exists(ResourcePath(name));
}

QSize PictureSize(const QString& name) {
  return QSvgRenderer(CheckedPath(name)).defaultSize();
}

QPixmap Picture(const QString& name, qreal devicePixelRatio) {
  return Picture(name, PictureSize(name), devicePixelRatio);
}

QPixmap Picture(const QString& name, QSize size, qreal devicePixelRatio) {
  const QString path = CheckedPath(name);
  // For "add" at 32x32 and ratio 2, the key is ":/art/add.svg@32x32@2", so each size and screen
  // ratio is cached on its own.
  const QString key = path + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') +
                      QString::number(size.height()) + QLatin1Char('@') +
                      QString::number(devicePixelRatio);
  QPixmap picture;
  // The cache can evict entries; a miss simply renders again.
  if (QPixmapCache::find(key, &picture)) {
    return picture;
  }
  QSvgRenderer renderer(path);
  // The backing store holds physical pixels: 32x32 at ratio 2 gives 64x64. After
  // setDevicePixelRatio it reports 32x32 again.
  picture = QPixmap(size * devicePixelRatio);
  picture.setDevicePixelRatio(devicePixelRatio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  painter.end();
  QPixmapCache::insert(key, picture);
  return picture;
}

QIcon ProgramIcon() {
  // Drawn at the usual icon sizes here rather than left to an icon engine
  // plugin that may be missing.
  const QString path = CheckedPath(QStringLiteral("kelvaro-video-converter"));
  QSvgRenderer renderer(path);
  QIcon icon;
  // render without a target rectangle fills the whole pixmap, so the one SVG is scaled to each
  // side.
  for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap picture(side, side);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    painter.end();
    icon.addPixmap(picture);
  }
  return icon;
}

} // namespace ui
