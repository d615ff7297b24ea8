// TShowLiveUpdateForm: the notice shown while an interactive update check
// asks the web site; it stays on top and is taken down when the answer is
// known.
#pragma once

#include <QDialog>

namespace ui {

class TShowLiveUpdateForm : public QDialog {
  Q_OBJECT

public:
  explicit TShowLiveUpdateForm(QWidget* parent = nullptr);
  // Shows the notice without waiting, on top.
  void ShowNow();
};

} // namespace ui
