/*
 * A clickable text label. Entering and leaving toggle an underline when UnderlineOnHover is set
 * and emit mouseEntered or mouseLeft, and a left release inside it emits clicked. Each signal is
 * emitted through Guarded, so an exception from a connected slot reaches HandleError.
 */
#include "ui/hover_label.h"

#include "ui/error_dialog.h"

#include <QMouseEvent>

namespace ui {

THoverLabel::THoverLabel(const QString& name, const QString& text, QWidget* parent)
    : QLabel(text, parent) {
  setObjectName(name);
  setAccessibleName(text);
  setCursor(Qt::PointingHandCursor);
}

void THoverLabel::SetUnderlined(bool underlined) {
  QFont shown = font();
  shown.setUnderline(underlined);
  setFont(shown);
}

void THoverLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  if (UnderlineOnHover) {
    SetUnderlined(true);
  }
  Guarded([&] { emit mouseEntered(); });
}

void THoverLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  if (UnderlineOnHover) {
    SetUnderlined(false);
  }
  Guarded([&] { emit mouseLeft(); });
}

void THoverLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A press dragged off the label and released outside it does not count as a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Guarded([&] { emit clicked(); });
  }
}

} // namespace ui
