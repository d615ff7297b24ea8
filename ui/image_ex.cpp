/*
 * A picture button drawn from the artwork by name. SetButtonImage sizes the widget to the picture
 * and repaints it, and paintEvent draws it dimmed when disabled, with a dotted frame while
 * focused. The pointer and key events swap the hover pictures and emit the signals, each inside
 * Guarded, so a missing picture or a slot's exception reaches HandleError. A click needs a left
 * press and a left release inside the widget; Space, Return and Enter also click.
 */
#include "ui/image_ex.h"

#include "ui/artwork.h"
#include "ui/error_dialog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ui {

TImageEx::TImageEx(const QString& name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  setCursor(Qt::PointingHandCursor);
  SetFocusable(true);
}

void TImageEx::SetButtonImage(const QString& pictureName) {
  // The picture is measured before FImageName changes, so a missing picture leaves the shown
  // picture and its size as they were.
  const QSize size = PictureSize(pictureName); // throws for a missing picture
  FImageName = pictureName;
  // A stretched picture fixes only its height; its width follows the layout, and paintEvent scales
  // the picture to it.
  if (Stretched) {
    setFixedHeight(size.height());
  } else {
    setFixedSize(size);
  }
  update();
}

void TImageEx::SetStretched(bool stretched) {
  Stretched = stretched;
  if (stretched) {
    // These undo the fixed width that an earlier non-stretched SetButtonImage set through
    // setFixedSize.
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
  }
}

void TImageEx::SetHoverImages(const QString& onEnter, const QString& onLeave) {
  EnterImage = onEnter;
  LeaveImage = onLeave;
  SetButtonImage(onLeave);
}

void TImageEx::SetHint(const QString& hint) {
  setToolTip(hint);
  setAccessibleName(hint);
}

void TImageEx::SetFocusable(bool focusable) {
  setFocusPolicy(focusable ? Qt::TabFocus : Qt::NoFocus);
  // A control that takes no focus also loses the pointing-hand cursor that the constructor set.
  if (!focusable) {
    unsetCursor();
  }
}

void TImageEx::paintEvent(QPaintEvent*) {
  if (FImageName.isEmpty()) {
    return;
  }
  QPainter painter(this);
  if (!isEnabled()) {
    painter.setOpacity(0.4); // Add and Remove during a run
  }
  painter.drawPixmap(0, 0,
                     Stretched ? Picture(FImageName, size(), devicePixelRatioF())
                               : Picture(FImageName, devicePixelRatioF()));
  painter.setOpacity(1.0);
  if (hasFocus()) {
    QPen pen(palette().color(QPalette::Highlight), 1, Qt::DotLine);
    painter.setPen(pen);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

// The picture swap runs after the control's own handling of the pointer,
// and its failure (a missing picture) is the application's error.
void TImageEx::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  Guarded([&] {
    if (!EnterImage.isEmpty()) {
      SetButtonImage(EnterImage);
    }
    emit mouseEntered();
  });
}

void TImageEx::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  Guarded([&] {
    if (!LeaveImage.isEmpty()) {
      SetButtonImage(LeaveImage);
    }
    emit mouseLeft();
  });
}

void TImageEx::mousePressEvent(QMouseEvent* event) {
  // This is remembered so that a release only clicks after a left press on this same widget.
  Pressed = event->button() == Qt::LeftButton;
  QWidget::mousePressEvent(event);
}

void TImageEx::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      Pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  Pressed = false;
  QWidget::mouseReleaseEvent(event);
  if (click) {
    Guarded([&] { emit clicked(); });
  }
}

void TImageEx::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) {
    Guarded([&] { emit doubleClicked(); });
  }
}

void TImageEx::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
  case Qt::Key_Space:
  case Qt::Key_Return:
  case Qt::Key_Enter:
    Guarded([&] { emit clicked(); });
    return;
  default:
    QWidget::keyPressEvent(event);
  }
}

} // namespace ui
