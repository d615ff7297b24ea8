// TForm_Settings: the settings window. It shows the settings window's model
// (app/settings_window_model.h): each control writes the user's edit into
// the model's values, and the buttons are the model's; "Check for update"
// runs the interactive update check while the window stays open.
#pragma once

#include "app/settings_window_model.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;

namespace ui {

class TImageEx;
class THoverLabel;

class TForm_Settings : public QDialog, public app::TSettingsView {
  Q_OBJECT

public:
  TForm_Settings(app::TMyRegistryInfo& settings, const app::TSettingsStore& store,
                 app::TUpdateCheck& updateCheck, QWidget* parent);

  app::TSettingsWindowModel& Model() { return FModel; }

  // app::TSettingsView
  void CloseSettingsWindow() override;
  void ShowSaveError(const QString& reason) override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void BuildThreadOptions();
  QGroupBox* RadioGroup(const QString& name, const QString& caption, const QStringList& choices,
                        int columns, int app::TSettingsControls::*value);
  void BuildOtherSettings();
  void BuildButtons();
  void CheckForUPDBtnClick();
  // Every control from the model's values.
  void ShowModel();

  app::TSettingsWindowModel FModel;
  QCheckBox* chkThreadMode = nullptr;
  QLineEdit* edtThreadCount = nullptr;
  QComboBox* grpPriority = nullptr;
  QCheckBox* chkVerNum = nullptr;
  QButtonGroup* LogLevelButtons = nullptr;
  QButtonGroup* RV34CodecButtons = nullptr;
  QCheckBox* chkOverwrite = nullptr;
  QCheckBox* cbCheckUpdate = nullptr;
  TImageEx* CheckForUPDBtn = nullptr;
  THoverLabel* CheckForUPDBtn1 = nullptr;
  TImageEx* btnOK = nullptr;
  TImageEx* btnCancel = nullptr;
  TImageEx* btnApply = nullptr;
};

} // namespace ui
