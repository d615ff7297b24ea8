// TAboutForm: the about picture with the version, closed by a click or a
// double-click on the picture, by its OK button and by its close button,
// and dragged by its picture.
#pragma once

#include <QDialog>

namespace ui {

class TImageEx;

class TAboutForm : public QDialog {
  Q_OBJECT

public:
  TAboutForm(const QString& version, QWidget* parent);

private:
  TImageEx* Image1;
  TImageEx* OkBtn;
  TImageEx* CloseBtn;
};

} // namespace ui
