// THoverLabel: a text label that acts as a link or as part of a picture
// button: it reports the pointer's coming and going and clicks, and can
// underline its text while the pointer is over it ("Help", "About").
#pragma once

#include <QLabel>

namespace ui {

class THoverLabel : public QLabel {
  Q_OBJECT

public:
  THoverLabel(const QString& name, const QString& text, QWidget* parent);
  void SetUnderlineOnHover(bool underline) { UnderlineOnHover = underline; }

signals:
  void clicked();
  void mouseEntered();
  void mouseLeft();

protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void SetUnderlined(bool underlined);

  bool UnderlineOnHover = false;
};

} // namespace ui
