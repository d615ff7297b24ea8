// TImageEx: a picture that acts as a button. It shows one picture of the
// program's artwork at a time, swaps it when the pointer enters and leaves
// (SetHoverImages), and reports clicks, double-clicks and the pointer's
// coming and going. A keyboard user reaches it with Tab and presses it with
// Space or Enter; its hint is its tooltip and its accessible name.
#pragma once

#include <QString>
#include <QWidget>

namespace ui {

class TImageEx : public QWidget {
  Q_OBJECT

public:
  // `name` becomes the object name (the control's name in the window).
  TImageEx(const QString& name, QWidget* parent);

  // Shows the picture of that name (any case) and takes its size. Throws
  // TMissingPicture when there is none.
  void SetButtonImage(const QString& pictureName);
  const QString& ImageName() const { return FImageName; }
  // The pictures shown when the pointer enters and when it leaves; the leave
  // picture is shown at once.
  void SetHoverImages(const QString& onEnter, const QString& onLeave);
  void SetHint(const QString& hint);
  // A picture that is only a picture (a window's backdrop) takes no focus.
  void SetFocusable(bool focusable);
  // A backdrop keeps its picture's height and is drawn across whatever
  // width its window gives it.
  void SetStretched(bool stretched);

signals:
  void clicked();
  void doubleClicked();
  void mouseEntered();
  void mouseLeft();

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QString FImageName;
  QString EnterImage;
  QString LeaveImage;
  bool Pressed = false;
  bool Stretched = false;
};

} // namespace ui
