/*
 * A frameless, rounded option dialog over a TOptionModel. It holds a heading bar, category tiles
 * with a menu of further formats, the source file's name and size, the option pages, the output
 * folder row and OK and Cancel pictures. Each user action goes to the model first, and ShowModel
 * then reads the model back into every widget, so the widgets reflect the model rather than hold
 * their own state. The common check boxes and edits are tied to the model through two constant
 * binding tables, which are used both to connect the widgets' signals and to refresh their values.
 * PrepareToShow fills in the file facts before each showing.
 */
#include "ui/option_window.h"

#include "app/format_chooser.h"
#include "ui/dialogs.h"
#include "ui/error_dialog.h"
#include "ui/hover_label.h"
#include "ui/image_ex.h"
#include "ui/option_pages.h"
#include "ui/splash_window.h"
#include "ui/window_shape.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace ui {

namespace {

// Same UTF-8 conversion as in the pages: it uses the view's size and does not rely on a
// terminating null.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The dialog's fixed width. The close button's position is worked out from it as well.
constexpr int kWidth = 740;

// The common controls and the model's choices behind them.
struct TCheckBinding {
  // Must name a check box the pages built from the common-controls table; the pointer looked up
  // under it is cast to QCheckBox and used without a check.
  std::string_view Name;
  // Pointer to the member of the model's common choices that ShowModel reads to set the box.
  bool profiles::TCommonChoices::*Checked;
  void (*Set)(profiles::TOptionModel&, bool);
};
// Captureless lambdas convert to plain function pointers, which is what lets these tables be
// constexpr.
constexpr TCheckBinding kCheckBindings[] = {
    {"chkAudioVolume", &profiles::TCommonChoices::AudioVolumeChecked,
     [](profiles::TOptionModel& model, bool checked) { model.SetAudioVolumeChecked(checked); }},
    {"chkDuration", &profiles::TCommonChoices::DurationChecked,
     [](profiles::TOptionModel& model, bool checked) { model.SetDurationChecked(checked); }},
    {"chkOverwrite", &profiles::TCommonChoices::Overwrite,
     [](profiles::TOptionModel& model, bool checked) { model.SetOverwrite(checked); }},
    {"chkCopyTimestamp", &profiles::TCommonChoices::CopyTimestamp,
     [](profiles::TOptionModel& model, bool checked) { model.SetCopyTimestamp(checked); }},
};

struct TEditBinding {
  std::string_view Name;
  // Pointer to the member holding the edit's text, which ShowModel copies into the line edit.
  std::string profiles::TCommonChoices::*Text;
  bool (*Set)(profiles::TOptionModel&, std::string);
};
// Each name must be an edit in the pages' common controls, and the common-controls table must give
// it an EnabledBy check box, which ShowModel looks up.
constexpr TEditBinding kEditBindings[] = {
    {"edtAudioVolume", &profiles::TCommonChoices::AudioVolumeText,
     [](profiles::TOptionModel& model, std::string text) {
       return model.SetAudioVolumeText(std::move(text));
     }},
    {"edtStartTime", &profiles::TCommonChoices::StartTimeText,
     [](profiles::TOptionModel& model, std::string text) {
       return model.SetStartTimeText(std::move(text));
     }},
    {"edtEndTime", &profiles::TCommonChoices::EndTimeText,
     [](profiles::TOptionModel& model, std::string text) {
       return model.SetEndTimeText(std::move(text));
     }},
};

} // namespace

TfrmOption::TfrmOption(profiles::TOptionModel& model, TDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), Model(model), Dialogs(dialogs) {
  setObjectName(QStringLiteral("frmOption"));
  setWindowTitle(Text(profiles::kWindowCaption));
  setStyleSheet(QStringLiteral("TfrmOption, QStackedWidget { background: #F8FBFF; }"));
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(248, 251, 255));
  setPalette(colours);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 12);
  layout->setSpacing(8);
  BuildHeading();
  BuildCategoryButtons();
  BuildSourceAndFolder();
  BuildCommonControlActions();
  // The model returns an empty string when it takes the pick; otherwise the text says why it
  // refused, and that text is thrown inside Guarded.
  connect(FPages, &TOptionPages::boxChanged, this, [this](std::string_view box, int index) {
    Guarded([&] {
      const std::string refused = Model.SelectItem(box, index);
      if (!refused.empty()) {
        throw std::runtime_error(refused);
      }
    });
  });
  // The height is fixed from the layout's size hint, so this must run after every Build step has
  // added its widgets.
  setFixedWidth(kWidth);
  setFixedHeight(sizeHint().height());
  MakeRounded(*this, 1, 16, 16);
  // Fills the widgets from the model before the first showing, so the tiles, page and values match
  // the model.
  ShowModel();
  CentreOnScreen(*this);
}

void TfrmOption::BuildHeading() {
  auto* heading = new TImageEx(QStringLiteral("Image1"), this);
  heading->SetStretched(true);
  heading->SetButtonImage(QStringLiteral("optionheader"));
  heading->SetFocusable(false);
  heading->setCursor(Qt::ArrowCursor);
  new TWindowDragger(*heading);
  auto* title = new QLabel(Text(profiles::kWindowHeading), heading);
  title->setObjectName(QStringLiteral("lblHeading"));
  title->setStyleSheet(QStringLiteral("color: white; font-size: 15px; font-weight: bold;"));
  title->move(18, 11);
  // Mouse presses on the title go through to the heading underneath it.
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  CloseBtn = new TImageEx(QStringLiteral("CloseBtn"), heading);
  CloseBtn->SetHoverImages(QStringLiteral("close1"), QStringLiteral("close"));
  CloseBtn->SetHint(QStringLiteral("Close"));
  // Puts the close picture 10 px in from the dialog's right edge.
  CloseBtn->move(kWidth - CloseBtn->width() - 10, 8);
  // Closing rejects the dialog, the same as Cancel and Escape.
  connect(CloseBtn, &TImageEx::clicked, this, &QDialog::reject);
  // layout() is the QVBoxLayout made in the constructor, so the Build steps must run after it is
  // set.
  static_cast<QVBoxLayout*>(layout())->addWidget(heading);
}

void TfrmOption::BuildCategoryButtons() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(16, 0, 16, 0);
  for (const profiles::TCategoryButton& button : profiles::CategoryButtons()) {
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    const QString name = Text(button.Name);
    auto* tile = new TImageEx(name, this);
    tile->SetButtonImage(QStringLiteral("category"));
    tile->SetHint(Text(button.Caption));
    auto* label = new THoverLabel(Text(button.CaptionLabelName()), Text(button.Caption), this);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(tile, 0, Qt::AlignHCenter);
    column->addWidget(label);
    row->addLayout(column);
    // A click on a tile passes the tile's name, and a click on its caption passes the label's
    // name, so CategoryButtonClick receives either form.
    connect(tile, &TImageEx::clicked, this, [this, name] { CategoryClick(name); });
    const QString labelName = label->objectName();
    connect(label, &THoverLabel::clicked, this, [this, labelName] { CategoryClick(labelName); });
    // Keyed by tile name, which ShowModel compares with the pressed button's Name to choose each
    // tile's picture.
    CategoryButtons[name] = tile;
  }
  BuildMoreFormats(*row);
  static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

// Beside the ten buttons: every format of the catalogue, grouped.
void TfrmOption::BuildMoreFormats(QHBoxLayout& row) {
  btnMoreFormats = new QToolButton(this);
  btnMoreFormats->setObjectName(QStringLiteral("btnMoreFormats"));
  btnMoreFormats->setAccessibleName(QString::fromLatin1(app::kMoreFormatsCaption));
  btnMoreFormats->setPopupMode(QToolButton::InstantPopup);
  // Checkable so that ShowModel can show the button pressed while a format chosen from its menu is
  // in effect.
  btnMoreFormats->setCheckable(true);
  btnMoreFormats->setText(QString::fromLatin1(app::kMoreFormatsCaption));
  btnMoreFormats->setFixedHeight(40);
  auto* menu = new QMenu(btnMoreFormats);
  menu->setObjectName(QStringLiteral("mnuMoreFormats"));
  for (const app::TFormatGroup& group : app::FormatGroups()) {
    menu->addSection(Text(group.Caption));
    for (const std::string_view format : group.FormatNames) {
      QAction* item = menu->addAction(QString::fromStdString(app::FormatCaption(format)));
      item->setObjectName(QStringLiteral("mnuFormat_") + Text(format));
      // Choosing a format from the menu goes through app::ChooseFromMenu, and then the whole
      // dialog is refreshed from the model.
      connect(item, &QAction::triggered, this, [this, format] {
        app::ChooseFromMenu(Model, format);
        ShowModel();
      });
    }
  }
  btnMoreFormats->setMenu(menu);
  // Under the button, like the buttons' captions: the format it chose.
  lblMoreFormatsChoice = new QLabel(this);
  lblMoreFormatsChoice->setObjectName(QStringLiteral("lblMoreFormatsChoice"));
  lblMoreFormatsChoice->setAlignment(Qt::AlignCenter);
  QFont bold = lblMoreFormatsChoice->font();
  bold.setBold(true);
  lblMoreFormatsChoice->setFont(bold);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  column->addWidget(btnMoreFormats);
  column->addWidget(lblMoreFormatsChoice);
  row.addLayout(column);
}

void TfrmOption::BuildSourceAndFolder() {
  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 0, 16, 0);

  auto* source = new QGroupBox(Text(profiles::kSourceCaption), this);
  source->setObjectName(QStringLiteral("grpSource"));
  auto* sourceGrid = new QGridLayout(source);
  abFileName = new QLabel(source);
  abFileName->setObjectName(QStringLiteral("abFileName"));
  abFileName->setTextInteractionFlags(Qt::TextSelectableByMouse);
  abFileSize = new QLabel(source);
  abFileSize->setObjectName(QStringLiteral("abFileSize"));
  sourceGrid->addWidget(new QLabel(Text(profiles::kFileNameLabel), source), 0, 0);
  sourceGrid->addWidget(abFileName, 0, 1);
  sourceGrid->addWidget(new QLabel(Text(profiles::kFileSizeLabel), source), 1, 0);
  sourceGrid->addWidget(abFileSize, 1, 1);
  sourceGrid->setColumnStretch(1, 1);
  body->addWidget(source);

  FPages = new TOptionPages(this);
  FPages->setMinimumHeight(270);
  body->addWidget(FPages);

  auto* folder = new QGroupBox(Text(profiles::kOutputDirectoryCaption), this);
  folder->setObjectName(QStringLiteral("grpOutputDirectory"));
  auto* folderRow = new QHBoxLayout(folder);
  EditDir = new QLineEdit(folder);
  EditDir->setObjectName(QStringLiteral("EditDir"));
  EditDir->setAccessibleName(Text(profiles::kOutputDirectoryCaption).trimmed());
  ChangeBtn = new QPushButton(QStringLiteral("Change…"), folder);
  ChangeBtn->setObjectName(QStringLiteral("ChangeBtn"));
  // Stops the Change button from becoming the dialog's default button, so Enter reaches
  // keyPressEvent and acts as OK.
  ChangeBtn->setAutoDefault(false);
  folderRow->addWidget(EditDir, 1);
  folderRow->addWidget(ChangeBtn);
  body->addWidget(folder);
  // textEdited fires only when the user types, not on ShowModel's setText, so refreshing the field
  // does not write back to the model.
  connect(EditDir, &QLineEdit::textEdited, this,
          [this](const QString& text) { Model.SetOutputDirectory(text.toStdString()); });
  connect(ChangeBtn, &QPushButton::clicked, this,
          [this] { Guarded([this] { ChangeBtnClick(); }); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ImageEx1 = new TImageEx(QStringLiteral("ImageEx1"), this);
  ImageEx1->SetHoverImages(QStringLiteral("btnOK"), QStringLiteral("btnOK1"));
  ImageEx1->SetHint(QStringLiteral("OK"));
  ImageEx2 = new TImageEx(QStringLiteral("ImageEx2"), this);
  ImageEx2->SetHoverImages(QStringLiteral("btnCancel"), QStringLiteral("btnCancel1"));
  ImageEx2->SetHint(QStringLiteral("Cancel"));
  buttons->addWidget(ImageEx1);
  buttons->addWidget(ImageEx2);
  body->addLayout(buttons);
  connect(ImageEx1, &TImageEx::clicked, this, &TfrmOption::OkClick);
  connect(ImageEx2, &TImageEx::clicked, this, &QDialog::reject);

  static_cast<QVBoxLayout*>(layout())->addLayout(body);
}

void TfrmOption::BuildCommonControlActions() {
  for (const TCheckBinding& binding : kCheckBindings) {
    auto* box = static_cast<QCheckBox*>(FPages->CommonControl(binding.Name));
    // Points into the static table, so the pointer stays valid for as long as the connection
    // exists.
    const TCheckBinding* bound = &binding;
    connect(box, &QCheckBox::toggled, this, [this, bound](bool checked) {
      bound->Set(Model, checked);
      // Refreshes after each toggle, so the edit that this box enables becomes settable or not at
      // once.
      ShowModel();
    });
  }
  for (const TEditBinding& binding : kEditBindings) {
    auto* line = static_cast<QLineEdit*>(FPages->CommonControl(binding.Name));
    connect(line, &QLineEdit::textEdited, this, [this, bound = &binding](const QString& text) {
      bound->Set(Model, text.toStdString());
    });
  }
}

void TfrmOption::PrepareToShow(const QString& fileName, const QString& fileSize) {
  abFileName->setText(fileName);
  abFileSize->setText(fileSize);
  ShowModel();
  // Each showing starts with focus on the OK picture.
  ImageEx1->setFocus();
}

void TfrmOption::CategoryClick(const QString& controlName) {
  Model.CategoryButtonClick(controlName.toStdString());
  ShowModel();
}

void TfrmOption::ChangeBtnClick() {
  const QString folder = Dialogs.ChooseFolder(this, EditDir->text());
  // An empty answer leaves both the model and the edit unchanged.
  if (!folder.isEmpty()) {
    Model.ChooseOutputFolder(folder.toStdString());
    ShowModel();
  }
}

void TfrmOption::OkClick() {
  // The model takes the choices before the dialog closes with Accepted.
  Model.Accept();
  accept();
}

void TfrmOption::keyPressEvent(QKeyEvent* event) {
  // Only a bare Return or Enter counts as OK. Other keys, Escape included, go to QDialog, which
  // rejects on Escape.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    OkClick();
    return;
  }
  QDialog::keyPressEvent(event); // Escape: Cancel
}

void TfrmOption::ShowModel() {
  // What is shown is what will be made: the format's page, or a note for a
  // format without choices; the menu's button says which format it chose.
  const app::TShownFormat shown = app::ShownFormat(Model);
  // An empty name when no tile applies, so every tile then gets the unpressed picture.
  const QString pressed = shown.PressedButton ? Text(shown.PressedButton->Name) : QString();
  for (const auto& [name, tile] : CategoryButtons) {
    tile->SetButtonImage(name == pressed ? QStringLiteral("category1")
                                         : QStringLiteral("category"));
  }
  btnMoreFormats->setChecked(!shown.MenuChoice.empty());
  lblMoreFormatsChoice->setText(QString::fromStdString(shown.MenuChoice));
  if (shown.Page != nullptr) {
    FPages->Show(*shown.Page, Model.CommonControlsPage());
  } else {
    FPages->ShowNote(QString::fromStdString(shown.NoteCaption), QString::fromStdString(shown.Note));
  }
  // Every box on every page is set, not only those on the shown page, so switching pages never
  // shows a stale pick.
  for (const profiles::TPage& page : profiles::Pages()) {
    for (const profiles::TBox& box : page.Boxes) {
      FPages->Box(box.Name)->setCurrentIndex(Model.SelectedIndex(box.Name));
    }
  }
  const profiles::TCommonChoices& common = Model.CommonChoices();
  for (const TCheckBinding& binding : kCheckBindings) {
    auto* box = static_cast<QCheckBox*>(FPages->CommonControl(binding.Name));
    // Blocks toggled while the box is set, so the refresh does not call the setter and ShowModel
    // again.
    const QSignalBlocker quiet(box);
    box->setChecked(common.*binding.Checked);
  }
  // An edit is settable while the check box the catalogue names for it is
  // checked.
  for (const TEditBinding& binding : kEditBindings) {
    auto* line = static_cast<QLineEdit*>(FPages->CommonControl(binding.Name));
    const QString text = QString::fromStdString(common.*binding.Text);
    // setText is called only when the text differs, because it would otherwise reset the cursor of
    // an edit the user is typing in.
    if (line->text() != text) {
      line->setText(text);
    }
    const auto* enabledBy = static_cast<QCheckBox*>(
        FPages->CommonControl(profiles::FindCommonControl(binding.Name)->EnabledBy));
    line->setEnabled(enabledBy->isChecked());
  }
  // The same compare-first rule keeps the folder edit's cursor in place while the user types.
  if (EditDir->text() != QString::fromStdString(Model.OutputDirectory())) {
    EditDir->setText(QString::fromStdString(Model.OutputDirectory()));
  }
}

} // namespace ui
