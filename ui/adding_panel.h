// TAddingPanel: what the main window shows while the files of an Add are
// being added: how many of them, and a Cancel that stops the adding and
// keeps the rows added so far. It sits on the foot bar and is hidden
// otherwise.
#pragma once

#include "app/adding_progress.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace ui {

class TAddingPanel : public QWidget {
  Q_OBJECT

public:
  explicit TAddingPanel(QWidget* parent);

  // Shown with the figure while `adding`, hidden otherwise.
  void Show(bool adding, const app::TAddingProgress& progress);

signals:
  void cancelClicked();

private:
  QLabel* lblAdding = nullptr;
  QPushButton* btnCancelAdding = nullptr;
};

} // namespace ui
