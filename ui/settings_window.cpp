/*
 * Builds the settings dialog as one vertical column: thread options, the log-level and decoder
 * radio groups, other settings, then a right-aligned row of image buttons. Each control's user
 * signal writes straight into the matching field of FModel.Controls(), and ShowModel copies those
 * fields back into the controls. The model is built before any widget, is given the window itself,
 * and owns every value. OK, Cancel, Apply, Enter and the update-check controls all forward to the
 * model rather than acting here.
 */
#include "ui/settings_window.h"

#include "ui/error_dialog.h"
#include "ui/hover_label.h"
#include "ui/image_ex.h"
#include "ui/update_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ui {

TForm_Settings::TForm_Settings(app::TMyRegistryInfo& settings, const app::TSettingsStore& store,
                               app::TUpdateCheck& updateCheck, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      FModel(settings, store, updateCheck, *this) {
  setObjectName(QStringLiteral("Form_Settings"));
  setWindowTitle(QStringLiteral("Settings"));
  setSizeGripEnabled(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(248, 251, 255));
  setPalette(colours);
  setAutoFillBackground(true);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  setFont(font);

  // This layout must exist before the Build and RadioGroup calls: BuildThreadOptions,
  // BuildOtherSettings and BuildButtons fetch it through layout() and cast it to QVBoxLayout. The
  // order of the calls below is the top-to-bottom order of the groups.
  auto* layout = new QVBoxLayout(this);
  BuildThreadOptions();
  // The column count lays choices out row by row. With 3 columns, choice 4 lands at row 4/3 = 1,
  // column 4%3 = 1.
  layout->addWidget(RadioGroup(QStringLiteral("grpLogLevel"), QStringLiteral("Log Level"),
                               app::TSettingsWindowModel::LogLevelChoices(), 3,
                               &app::TSettingsControls::grpLogLevel));
  layout->addWidget(RadioGroup(
      QStringLiteral("grpRV34Codec"), QStringLiteral("Real Video 3/4 Decoder"),
      app::TSettingsWindowModel::RV34CodecChoices(), 2, &app::TSettingsControls::grpRV34Codec));
  BuildOtherSettings();
  layout->addStretch(1);
  BuildButtons();
  resize(446, 403);
  // ShowModel must come last, because it dereferences every control pointer and both button
  // groups, and these exist only once the builds above have run.
  ShowModel();
}

void TForm_Settings::BuildThreadOptions() {
  auto* group = new QGroupBox(QStringLiteral("Threat Options"), this);
  group->setObjectName(QStringLiteral("grpOption"));
  auto* grid = new QGridLayout(group);
  chkThreadMode = new QCheckBox(QStringLiteral("Thread Mode"), group);
  chkThreadMode->setObjectName(QStringLiteral("chkThreadMode"));
  edtThreadCount = new QLineEdit(group);
  edtThreadCount->setObjectName(QStringLiteral("edtThreadCount"));
  edtThreadCount->setMaximumWidth(80);
  grpPriority = new QComboBox(group);
  grpPriority->setObjectName(QStringLiteral("grpPriority"));
  grpPriority->addItems(app::TSettingsWindowModel::PriorityChoices());
  chkVerNum = new QCheckBox(QStringLiteral("Load VerNum DLL"), group);
  chkVerNum->setObjectName(QStringLiteral("chkVerNum"));
  // It has no signal connected, so ShowModel still sets its check mark but nothing in the window
  // writes its value back.
  chkVerNum->hide(); // its value is changed only in the settings file

  auto* countLabel = new QLabel(QStringLiteral("Thread Count"), group);
  countLabel->setBuddy(edtThreadCount);
  auto* priorityLabel = new QLabel(QStringLiteral("Thread Priority"), group);
  priorityLabel->setBuddy(grpPriority);
  edtThreadCount->setAccessibleName(countLabel->text());
  grpPriority->setAccessibleName(priorityLabel->text());
  grid->addWidget(chkThreadMode, 0, 0, 1, 2);
  grid->addWidget(countLabel, 1, 0);
  grid->addWidget(edtThreadCount, 1, 1, Qt::AlignLeft);
  grid->addWidget(priorityLabel, 2, 0);
  grid->addWidget(grpPriority, 2, 1, Qt::AlignLeft);
  grid->setColumnStretch(1, 1);
  static_cast<QVBoxLayout*>(layout())->addWidget(group);

  // setChecked in ShowModel also fires toggled, which writes the same value back. textEdited and
  // activated fire only on user action, so setText and setCurrentIndex do not echo into the model.
  connect(chkThreadMode, &QCheckBox::toggled, this,
          [this](bool checked) { FModel.Controls().chkThreadMode = checked; });
  connect(edtThreadCount, &QLineEdit::textEdited, this,
          [this](const QString& text) { FModel.Controls().edtThreadCount = text; });
  connect(grpPriority, &QComboBox::activated, this,
          [this](int index) { FModel.Controls().grpPriority = index; });
}

// Each button's id equals its choice index, so a click stores that index through the member
// pointer into FModel.Controls(). ShowModel later finds the button again by the same id.
QGroupBox* TForm_Settings::RadioGroup(const QString& name, const QString& caption,
                                      const QStringList& choices, int columns,
                                      int app::TSettingsControls::*value) {
  auto* group = new QGroupBox(caption, this);
  group->setObjectName(name);
  auto* grid = new QGridLayout(group);
  auto* buttons = new QButtonGroup(group);
  for (int i = 0; i < choices.size(); ++i) {
    auto* radio = new QRadioButton(choices[i], group);
    radio->setObjectName(name + QString::number(i));
    buttons->addButton(radio, i);
    // Grid row is i / columns and column is i % columns, filling each row left to right.
    grid->addWidget(radio, i / columns, i % columns);
  }
  connect(buttons, &QButtonGroup::idClicked, this,
          [this, value](int index) { FModel.Controls().*value = index; });
  (name == QStringLiteral("grpLogLevel") ? LogLevelButtons : RV34CodecButtons) = buttons;
  return group;
}

void TForm_Settings::BuildOtherSettings() {
  auto* group = new QGroupBox(QStringLiteral("Other Settings"), this);
  group->setObjectName(QStringLiteral("GroupBox1"));
  auto* column = new QVBoxLayout(group);
  chkOverwrite = new QCheckBox(QStringLiteral("Overwrite existing file(s)"), group);
  chkOverwrite->setObjectName(QStringLiteral("chkOverwrite"));
  cbCheckUpdate = new QCheckBox(
      QStringLiteral("Check for Kelvaro Video Converter update automatically."), group);
  cbCheckUpdate->setObjectName(QStringLiteral("cbCheckUpdate"));
  auto* checkRow = new QHBoxLayout;
  CheckForUPDBtn = new TImageEx(QStringLiteral("CheckForUPDBtn"), group);
  CheckForUPDBtn->SetHoverImages(QStringLiteral("SecN"), QStringLiteral("SecN1"));
  CheckForUPDBtn->SetHint(QStringLiteral("Check for update"));
  CheckForUPDBtn1 =
      new THoverLabel(QStringLiteral("CheckForUPDBtn1"), QStringLiteral("Check for update"), group);
  checkRow->addWidget(CheckForUPDBtn);
  checkRow->addWidget(CheckForUPDBtn1);
  checkRow->addStretch(1);
  column->addWidget(chkOverwrite);
  column->addWidget(cbCheckUpdate);
  column->addLayout(checkRow);
  static_cast<QVBoxLayout*>(layout())->addWidget(group);

  connect(chkOverwrite, &QCheckBox::toggled, this,
          [this](bool checked) { FModel.Controls().chkOverwrite = checked; });
  connect(cbCheckUpdate, &QCheckBox::toggled, this,
          [this](bool checked) { FModel.Controls().cbCheckUpdate = checked; });
  connect(CheckForUPDBtn, &TImageEx::clicked, this, &TForm_Settings::CheckForUPDBtnClick);
  connect(CheckForUPDBtn1, &THoverLabel::clicked, this, &TForm_Settings::CheckForUPDBtnClick);
  // The picture also lights up while the pointer is over its label.
  connect(CheckForUPDBtn1, &THoverLabel::mouseEntered, this,
          [this] { CheckForUPDBtn->SetButtonImage(QStringLiteral("SecN")); });
  connect(CheckForUPDBtn1, &THoverLabel::mouseLeft, this,
          [this] { CheckForUPDBtn->SetButtonImage(QStringLiteral("SecN1")); });
}

void TForm_Settings::BuildButtons() {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  // Each image button's second image name is its own name plus '1', for example btnOK and btnOK1.
  // The stretch added first pushes the buttons to the right.
  auto button = [this, row](const QString& name, const QString& hint) {
    auto* image = new TImageEx(name, this);
    image->SetHoverImages(name, name + QLatin1Char('1'));
    image->SetHint(hint);
    row->addWidget(image);
    return image;
  };
  btnOK = button(QStringLiteral("btnOK"), QStringLiteral("OK"));
  btnCancel = button(QStringLiteral("btnCancel"), QStringLiteral("Cancel"));
  btnApply = button(QStringLiteral("btnApply"), QStringLiteral("Apply"));
  static_cast<QVBoxLayout*>(layout())->addLayout(row);
  // Apply saves through the model directly. Closing goes through the model's OK and Cancel
  // handling.
  connect(btnOK, &TImageEx::clicked, this, [this] { FModel.btnOKClick(); });
  connect(btnCancel, &TImageEx::clicked, this, [this] { FModel.btnCancelClick(); });
  connect(btnApply, &TImageEx::clicked, this, [this] { FModel.SaveSettings(); });
}

void TForm_Settings::CheckForUPDBtnClick() {
  FModel.CheckForUPDBtnClick(EndProgramForTheUpdater);
}

void TForm_Settings::CloseSettingsWindow() {
  // Ends the dialog with the Accepted result, which returns from a modal exec.
  done(QDialog::Accepted);
}

void TForm_Settings::ShowSaveError(const QString& reason) {
  // The reason follows the first line and gets a full stop. For example, "Disk full" is shown as
  // "The settings could not be saved.\nDisk full."
  QMessageBox::warning(this, windowTitle(),
                       QStringLiteral("The settings could not be saved.\n%1.").arg(reason));
}

// Enter is OK; Escape closes as Cancel does (the dialog's own handling).
void TForm_Settings::keyPressEvent(QKeyEvent* event) {
  // Only an unmodified Return or Enter is taken here. With Shift or any other modifier, the key
  // falls through to QDialog's handling.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    Guarded([this] { FModel.btnOKClick(); });
    // Returning here keeps QDialog from also handling the key as a default-button press.
    return;
  }
  QDialog::keyPressEvent(event);
}

void TForm_Settings::ShowModel() {
  const app::TSettingsControls& values = FModel.Controls();
  chkThreadMode->setChecked(values.chkThreadMode);
  edtThreadCount->setText(values.edtThreadCount);
  grpPriority->setCurrentIndex(values.grpPriority);
  chkVerNum->setChecked(values.chkVerNum);
  // button() returns null for an id with no button, so a stored index outside the choices leaves
  // the group as it was.
  if (QAbstractButton* level = LogLevelButtons->button(values.grpLogLevel)) {
    level->setChecked(true);
  }
  if (QAbstractButton* codec = RV34CodecButtons->button(values.grpRV34Codec)) {
    codec->setChecked(true);
  }
  chkOverwrite->setChecked(values.chkOverwrite);
  cbCheckUpdate->setChecked(values.cbCheckUpdate);
}

} // namespace ui
