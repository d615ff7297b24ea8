/*
 * Builds a fixed-size, always-on-top Live Update dialog with a title bar but no window buttons. It
 * holds one busy-cursor picture and is centred on the screen when it is constructed. ShowNow shows
 * and raises it without blocking.
 */
#include "ui/live_update_notice.h"

#include "ui/image_ex.h"
#include "ui/splash_window.h"


namespace ui {

TShowLiveUpdateForm::TShowLiveUpdateForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("ShowLiveUpdateForm"));
  setWindowTitle(QStringLiteral("Live Update"));
  setFixedSize(349, 80);
  auto* picture = new TImageEx(QStringLiteral("Image1"), this);
  picture->SetButtonImage(QStringLiteral("liveupdate"));
  picture->SetFocusable(false);
  picture->setCursor(Qt::BusyCursor);
  CentreOnScreen(*this);
}

void TShowLiveUpdateForm::ShowNow() {
  show();
  raise();
}

} // namespace ui
