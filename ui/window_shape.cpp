/*
 * Gives borderless windows a rounded mask that follows resizes, and lets them be dragged by a
 * widget. TRoundedOutline is a child of the window and recomputes the mask on each resize.
 * TWindowDragger tracks the handle's press and drag state and hands the move to the window system
 * when it can.
 */
#include "ui/window_shape.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>
#include <QWindow>

namespace ui {

namespace {

// Keeps the outline in step with the window's size.
class TRoundedOutline : public QObject {
public:
  TRoundedOutline(QWidget& window, int extra, int cornerWidth, int cornerHeight)
      : QObject(&window), Window(window), Extra(extra), CornerWidth(cornerWidth),
        CornerHeight(cornerHeight) {
    window.installEventFilter(this);
    Apply();
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      Apply();
    }
    // Returns false so the window still receives its resize.
    return false;
  }

private:
  void Apply() {
    QPainterPath outline;
    // The radii are half the ellipse sizes. For example, MakeRounded(w, 1, 16, 16) on a 452 × 252
    // window masks a 453 × 253 rectangle with 8-pixel radii.
    outline.addRoundedRect(0, 0, Window.width() + Extra, Window.height() + Extra, CornerWidth / 2.0,
                           CornerHeight / 2.0);
    Window.setMask(QRegion(outline.toFillPolygon().toPolygon()));
  }

  QWidget& Window;
  const int Extra;
  const int CornerWidth;
  const int CornerHeight;
};

} // namespace

void MakeRounded(QWidget& window, int extra, int cornerWidth, int cornerHeight) {
  new TRoundedOutline(window, extra, cornerWidth, cornerHeight); // owned by the window
}

TWindowDragger::TWindowDragger(QWidget& handle) : QObject(&handle), Handle(handle) {
  handle.installEventFilter(this);
}

bool TWindowDragger::eventFilter(QObject*, QEvent* event) {
  QWidget* window = Handle.window();
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::LeftButton) {
      Pressed = true;
      Dragging = false;
      PressOffset = press->globalPosition().toPoint() - window->frameGeometry().topLeft();
    }
    return false;
  }
  case QEvent::MouseMove: {
    const auto* move = static_cast<QMouseEvent*>(event);
    if (!Pressed || !(move->buttons() & Qt::LeftButton)) {
      return false;
    }
    const QPoint target = move->globalPosition().toPoint() - PressOffset;
    if (!Dragging) {
      // Take a window at (400, 200) and a press at (500, 300), giving the offset (100, 100). A
      // move to (503, 301) gives the target (403, 201), only 4 away. With a start distance of 10,
      // nothing moves yet.
      if ((target - window->frameGeometry().topLeft()).manhattanLength() <
          QApplication::startDragDistance()) {
        return false;
      }
      Dragging = true;
      // The window system takes over the pointer until the button is
      // released; the release then never reaches this window.
      if (window->windowHandle() != nullptr && window->windowHandle()->startSystemMove()) {
        Pressed = false;
        return true;
      }
    }
    // Runs when the system move is missing or refused, and on every later move of that drag, so
    // the window follows the pointer by hand.
    window->move(target);
    return true;
  }
  case QEvent::MouseButtonRelease: {
    const bool dragged = Dragging;
    Pressed = false;
    Dragging = false;
    return dragged; // a drag is no click
  }
  default:
    return false;
  }
}

} // namespace ui
