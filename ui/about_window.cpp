/*
 * Builds the frameless, fixed-size about dialog: a rounded picture that also drags the window, a
 * version label over it, and OK and close buttons in the corners. A click or double-click on the
 * picture, or OK, accepts; the close button rejects.
 */
#include "ui/about_window.h"

#include "ui/image_ex.h"
#include "ui/splash_window.h"
#include "ui/window_shape.h"

#include <QLabel>

namespace ui {

TAboutForm::TAboutForm(const QString& version, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("About Kelvaro Video Converter"));
  // The buttons are placed from width() and height() below, so this size must be set before they
  // are.
  setFixedSize(493, 350);
  MakeRounded(*this, 1, 16, 16);

  Image1 = new TImageEx(QStringLiteral("Image1"), this);
  Image1->SetButtonImage(QStringLiteral("about"));
  Image1->SetFocusable(false);
  Image1->setCursor(Qt::ArrowCursor);
  new TWindowDragger(*Image1);
  connect(Image1, &TImageEx::clicked, this, &QDialog::accept);
  connect(Image1, &TImageEx::doubleClicked, this, &QDialog::accept);

  auto* versionLabel = new QLabel(QStringLiteral("Ver ") + version, this);
  versionLabel->setObjectName(QStringLiteral("abVersion"));
  versionLabel->setStyleSheet(QStringLiteral("color: #E3EEF9; font-size: 11px;"));
  versionLabel->move(141, 112);
  // Clicks pass through the label to the picture below, so a click on the version text still
  // closes or drags the window.
  versionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

  OkBtn = new TImageEx(QStringLiteral("OkBtn"), this);
  OkBtn->SetHoverImages(QStringLiteral("SMOK2"), QStringLiteral("SMOK1"));
  OkBtn->SetHint(QStringLiteral("OK"));
  // The OK button is kept 16 pixels from the right and 12 from the bottom of the 493 by 350
  // window, measured from its own size.
  OkBtn->move(width() - OkBtn->width() - 16, height() - OkBtn->height() - 12);
  connect(OkBtn, &TImageEx::clicked, this, &QDialog::accept);

  CloseBtn = new TImageEx(QStringLiteral("CloseBtn"), this);
  CloseBtn->SetHoverImages(QStringLiteral("SMClose2"), QStringLiteral("SMClose1"));
  CloseBtn->SetHint(QStringLiteral("Close"));
  CloseBtn->move(width() - CloseBtn->width() - 10, 10);
  connect(CloseBtn, &TImageEx::clicked, this, &QDialog::reject);

  // Focus on OK lets Enter or Space accept without a click.
  OkBtn->setFocus();
  CentreOnScreen(*this);
}

} // namespace ui
