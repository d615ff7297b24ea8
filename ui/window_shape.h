// The borderless windows' shape and move: a rounded outline (a mask, which
// every X11 and Wayland session honours, with or without a compositor) and
// dragging the window by its picture with the window system's own move.
#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

namespace ui {

// Gives `window` a rounded outline: a rectangle `extra` pixels wider and
// higher than the window with a corner ellipse of `cornerWidth` ×
// `cornerHeight`, kept when the window is resized.
void MakeRounded(QWidget& window, int extra, int cornerWidth, int cornerHeight);

// Drags the window of `handle` when the left button is pressed on it and the
// pointer moves: the window system's move where it offers one, else moving
// the window along with the pointer. A press and release without moving
// stays a click of `handle`.
class TWindowDragger : public QObject {
  Q_OBJECT

public:
  explicit TWindowDragger(QWidget& handle);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget& Handle;
  bool Pressed = false;
  bool Dragging = false;
  QPoint PressOffset; // pointer position within the window at the press
};

} // namespace ui
