// TStartForm: the splash picture shown while the program starts, with the
// installed version written on it.
#pragma once

#include <QString>
#include <QWidget>

namespace ui {

class TStartForm : public QWidget {
  Q_OBJECT

public:
  TStartForm(const QString& version, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString Version;
};

// Centres `window` on the screen it is on (the primary one before it shows).
void CentreOnScreen(QWidget& window);

} // namespace ui
