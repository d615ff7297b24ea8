// TfrmOption: the output option window, "Output Option". It shows the
// option model (profiles/option_model.h): the ten category buttons with
// their caption labels, the page of the chosen format, the common choices,
// the source panel and the output folder; OK accepts, Cancel and the close
// button leave the model not accepted. The model keeps every choice; the
// window only shows it and forwards what the user does.
#pragma once

#include "profiles/option_model.h"

#include <QDialog>

#include <map>

class QLabel;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ui {

class TDialogs;
class TImageEx;
class THoverLabel;
class TOptionPages;

class TfrmOption : public QDialog {
  Q_OBJECT

public:
  TfrmOption(profiles::TOptionModel& model, TDialogs& dialogs, QWidget* parent);

  // Before each showing (the model has begun its dialog): the source panel
  // shows the batch's first file, and every control shows the model.
  void PrepareToShow(const QString& fileName, const QString& fileSize);

  TOptionPages& Pages() const { return *FPages; }

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void BuildHeading();
  void BuildCategoryButtons();
  void BuildSourceAndFolder();
  void BuildCommonControlActions();
  void BuildMoreFormats(QHBoxLayout& row);
  void CategoryClick(const QString& controlName);
  void ChangeBtnClick();
  void OkClick();
  // Shows the model: pressed button, page, common controls and their state.
  void ShowModel();

  profiles::TOptionModel& Model;
  TDialogs& Dialogs;
  TOptionPages* FPages = nullptr;
  std::map<QString, TImageEx*> CategoryButtons;
  QToolButton* btnMoreFormats = nullptr;
  QLabel* lblMoreFormatsChoice = nullptr;
  QLabel* abFileName = nullptr;
  QLabel* abFileSize = nullptr;
  QLineEdit* EditDir = nullptr;
  QPushButton* ChangeBtn = nullptr;
  TImageEx* ImageEx1 = nullptr; // OK
  TImageEx* ImageEx2 = nullptr; // Cancel
  TImageEx* CloseBtn = nullptr;
};

} // namespace ui
