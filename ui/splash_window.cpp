/*
 * Draws the start-up splash picture with the version on it and puts the window in the middle of
 * the screen. The constructor fixes the size, rounds the outline and then centres, because
 * centring reads the final size.
 */
#include "ui/splash_window.h"

#include "ui/artwork.h"
#include "ui/window_shape.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace ui {

void CentreOnScreen(QWidget& window) {
  // Before the window shows it may have no screen, so the primary one is used instead; with no
  // screen at all, the position stays as it is.
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
  }
}

TStartForm::TStartForm(const QString& version, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), Version(version) {
  setObjectName(QStringLiteral("StartForm"));
  setWindowTitle(QStringLiteral("Kelvaro Video Converter"));
  setFixedSize(452, 252);
  MakeRounded(*this, 1, 16, 16);
  CentreOnScreen(*this);
}

void TStartForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, Picture(QStringLiteral("splash"), devicePixelRatioF()));
  if (!Version.isEmpty()) {
    painter.setPen(QColor(0xE3, 0xEE, 0xF9));
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    // The version sits 24 pixels in from the right edge and 12 pixels up from the bottom; with an
    // empty version, nothing is drawn.
    painter.drawText(rect().adjusted(0, 0, -24, -12), Qt::AlignRight | Qt::AlignBottom,
                     QStringLiteral("Ver ") + Version);
  }
}

} // namespace ui
