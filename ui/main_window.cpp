/*
 * TfrmMain is the frameless main window. Its constructor builds the toolbar, job list, foot bar
 * and menu, then creates TMainWindowModel with the window as its view. From then on the widgets
 * pass user actions to FModel, and the model's calls back into the window (RowsAppended,
 * RowChanged, RunStateChanged, AddingChanged and others) update the job table and the enabled
 * state of buttons and actions. The list shows TJobTableSort over TJobTableModel, so view rows
 * pass through SourceRow before reaching the model. Dropped and handed-over files reach
 * btnAddClick through DroppedFiles, which ChooseInputFiles reads in place of the file dialog.
 */
#include "ui/main_window.h"

#include "app/output_choices.h"
#include "app/row_status.h"
#include "platform/file_identity.h"
#include "ui/about_window.h"
#include "ui/adding_panel.h"
#include "ui/error_dialog.h"
#include "ui/hover_label.h"
#include "ui/image_ex.h"
#include "ui/job_row_texts.h"
#include "ui/job_table_model.h"
#include "ui/job_table_sort.h"
#include "ui/option_window.h"
#include "ui/settings_window.h"
#include "ui/splash_window.h"
#include "ui/update_dialogs.h"
#include "ui/window_shape.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSizeGrip>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <stdexcept>

namespace ui {

namespace {

// The size the window opens at; the user may make it larger or, down to
// the least size, smaller.
constexpr int kWidth = 800;
constexpr int kHeight = 548;
constexpr int kLeastWidth = 640;
constexpr int kLeastHeight = 400;
// The toolbar picture's band at the top; the list starts one pixel below it, and kFootHeight is
// the foot bar's band at the bottom.
constexpr int kToolbarHeight = 106;
constexpr int kFootHeight = 34;
// Gap at the list's left and right, also used as the menu bar's left offset.
constexpr int kListMargin = 7;

// Shared by the list, the foot-bar links, the batch status label and the adding panel.
QFont ListFont() {
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  return font;
}

} // namespace

TfrmMain::TfrmMain(TProgramContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), Context(context) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Larkspur"));
  setAccessibleName(QStringLiteral("Larkspur"));
  resize(kWidth, kHeight);
  setMinimumSize(kLeastWidth, kLeastHeight);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(248, 251, 255));
  setPalette(colours);
  setAutoFillBackground(true);
  // The widgets come before FModel, and ShowRunState and LayOut, which read both the model and the
  // toolbar and menu actions, run only after both exist.
  BuildToolbar();
  BuildJobList();
  BuildFootBar();
  BuildMenu();
  FModel = std::make_unique<app::TMainWindowModel>(*this, Context.MainThread, Context.ProgramFolder,
                                                   Context.Settings);
  Jobs->Attach(*FModel);
  // The output folder saved in the settings is handed to the model before anything shows it.
  FModel->ChooseOutputFolder(Context.Settings.OutputFolder.toStdString());
  FormCreate();
  ShowRunState();
  LayOut();
  CentreOnScreen(*this);
}

TfrmMain::~TfrmMain() {
  // The handler that FormCreate installed is removed first, so errors from here on no longer go to
  // this window's dialogs.
  SetApplicationErrorHandler({});
  // Closing the window lays the list out again: it must not read the rows
  // of the model about to go.
  lvFiles->setModel(nullptr);
  FModel.reset(); // waits for a run to end; no report reaches the window after it
}

void TfrmMain::FormCreate() {
  MakeRounded(*this, 2, 20, 20);
  // Errors passed to the application handler are shown through the program's dialogs rather than
  // ending the program.
  SetApplicationErrorHandler(
      [&dialogs = Context.Dialogs](std::exception_ptr error) { ShowErrorDialog(dialogs, error); });
  // The version label is created hidden.
  abVersion = new QLabel(QStringLiteral("Ver ") + Context.Settings.Version, this);
  abVersion->setObjectName(QStringLiteral("abVersion"));
  abVersion->hide();
}

TImageEx* TfrmMain::ToolbarButton(const QString& name, const QString& picture, const QString& hint,
                                  int left, void (TfrmMain::*click)()) {
  // Every toolbar button sits at y 32. Its hover image is the picture name with a 1 appended, so
  // add gets add1.
  auto* button = new TImageEx(name, this);
  button->SetHoverImages(picture + QLatin1Char('1'), picture);
  button->SetHint(hint);
  button->move(left, 32);
  // The member-function pointer lets one lambda serve every toolbar button.
  connect(button, &TImageEx::clicked, this, [this, click] { (this->*click)(); });
  return button;
}

void TfrmMain::BuildToolbar() {
  Image1 = new TImageEx(QStringLiteral("Image1"), this);
  Image1->SetStretched(true);
  Image1->SetButtonImage(QStringLiteral("toolbar"));
  Image1->SetFocusable(false);
  Image1->setCursor(Qt::ArrowCursor);
  new TWindowDragger(*Image1);
  // As on a title bar: a double click maximises the window or restores it.
  connect(Image1, &TImageEx::doubleClicked, this,
          [this] { isMaximized() ? showNormal() : showMaximized(); });

  btnAdd = ToolbarButton(QStringLiteral("btnAdd"), QStringLiteral("add"),
                         QStringLiteral("Add Files"), 7, &TfrmMain::btnAddClick);
  btnRemove = ToolbarButton(QStringLiteral("btnRemove"), QStringLiteral("remove"),
                            QStringLiteral("Remove Files"), 76, &TfrmMain::btnRemoveClick);
  btnSettings = ToolbarButton(QStringLiteral("btnSettings"), QStringLiteral("settings"),
                              QStringLiteral("Settings"), 146, &TfrmMain::btnSettingsClick);
  btnStart = ToolbarButton(QStringLiteral("btnStart"), QStringLiteral("start"),
                           QStringLiteral("Start"), 215, &TfrmMain::btnStartClick);
  // Start and Pause share x 215; ShowRunState makes exactly one of them visible.
  btnPause = ToolbarButton(QStringLiteral("btnPause"), QStringLiteral("pause"),
                           QStringLiteral("Pause"), 215, &TfrmMain::btnPauseClick);
  btnStop = ToolbarButton(QStringLiteral("btnStop"), QStringLiteral("stop"), QStringLiteral("Stop"),
                          280, &TfrmMain::btnStopClick);
  btnUpdate = ToolbarButton(QStringLiteral("btnUpdate"), QStringLiteral("update"),
                            QStringLiteral("Update"), 350, &TfrmMain::btnUpdateClick);

  BuildOutputFolder();

  MinBtn = new TImageEx(QStringLiteral("MinBtn"), this);
  MinBtn->SetHoverImages(QStringLiteral("min1"), QStringLiteral("min"));
  MinBtn->SetHint(QStringLiteral("Minimize"));
  // 739 and 763 are positions for the 800-pixel opening width; LayOut keeps the same distance from
  // the right edge (61 and 37 pixels) as the window is resized.
  MinBtn->move(739, 2);
  connect(MinBtn, &TImageEx::clicked, this, &TfrmMain::MinBtnClick);
  CloseBtn = new TImageEx(QStringLiteral("CloseBtn"), this);
  CloseBtn->SetHoverImages(QStringLiteral("close1"), QStringLiteral("close"));
  CloseBtn->SetHint(QStringLiteral("Close"));
  CloseBtn->move(763, 2);
  connect(CloseBtn, &TImageEx::clicked, this, &TfrmMain::CloseBtnClick);
}

// Where the outputs go, always in sight, with the button that changes it.
void TfrmMain::BuildOutputFolder() {
  lblOutputFolder = new QLabel(this);
  lblOutputFolder->setObjectName(QStringLiteral("lblOutputFolder"));
  lblOutputFolder->setStyleSheet(QStringLiteral("color: white;"));
  // The path can be selected and copied from the label.
  lblOutputFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
  btnChangeFolder = new QPushButton(QStringLiteral("Change…"), this);
  btnChangeFolder->setObjectName(QStringLiteral("btnChangeFolder"));
  btnChangeFolder->setAccessibleName(QStringLiteral("Change the output folder"));
  btnChangeFolder->setToolTip(btnChangeFolder->accessibleName());
  connect(btnChangeFolder, &QPushButton::clicked, this,
          [this] { Guarded([this] { btnChangeFolderClick(); }); });
}

void TfrmMain::btnChangeFolderClick() {
  const std::string& chosen = FModel->ChosenOutputFolder();
  // The folder dialog opens at the chosen folder, or at the home folder when none is chosen. An
  // empty answer is a cancel and changes nothing.
  const QString folder = Context.Dialogs.ChooseFolder(
      this, chosen.empty() ? QDir::homePath() : QString::fromStdString(chosen));
  if (folder.isEmpty()) {
    return;
  }
  FModel->ChangeOutputFolder(folder.toStdString());
  // A changed folder is saved at once, together with any accepted option choices.
  RememberOutputChoices();
}

void TfrmMain::OpenOutputFolder() {
  OpenFolder(FModel->OutputFolderToOpen());
}

void TfrmMain::OpenFolder(const std::string& folder) {
  // An empty path means there is nothing to open yet, so nothing is shown.
  if (folder.empty()) {
    return;
  }
  if (!Context.Dialogs.OpenUrl(QString::fromStdString(folder))) {
    // Callers that run inside Guarded turn this into the error dialog.
    throw std::runtime_error("No program could open the folder '" + folder + "'");
  }
}

void TfrmMain::ShowOutputFolder() {
  const std::string& chosen = FModel->ChosenOutputFolder();
  const QString text = chosen.empty()
                           ? QStringLiteral("Output folder: the folder of the files added")
                           : QStringLiteral("Output folder: ") + QString::fromStdString(chosen);
  lblOutputFolder->setToolTip(text);
  lblOutputFolder->setAccessibleName(text);
  // Elided in the middle to the label's current width, while the tooltip and accessible name keep
  // the full text. LayOut calls this again on each resize so the elision follows the width.
  lblOutputFolder->setText(
      lblOutputFolder->fontMetrics().elidedText(text, Qt::ElideMiddle, lblOutputFolder->width()));
}

// What the user chose in the option window and the output folder are kept
// for the next batches and the next session.
void TfrmMain::RememberOutputChoices() {
  // Option choices are saved only when the option window exists and was accepted; the output
  // folder is saved in every case.
  if (const profiles::TOptionModel* options = FModel->OptionWindow();
      options != nullptr && options->Accepted()) {
    app::RememberOutputChoices(*options, Context.Settings);
  }
  Context.Settings.OutputFolder = QString::fromStdString(FModel->ChosenOutputFolder());
  Context.Store.SaveOutputChoices(Context.Settings);
  ShowOutputFolder();
}

void TfrmMain::BuildJobList() {
  Jobs = new TJobTableModel(this);
  // SortedJobs sits between Jobs and the view, so any view row must be mapped through SourceRow
  // before it means a job.
  SortedJobs = new TJobTableSort(*Jobs, this);
  lvFiles = new QTreeView(this);
  lvFiles->setObjectName(QStringLiteral("lvFiles"));
  lvFiles->setAccessibleName(QStringLiteral("Files"));
  lvFiles->setModel(SortedJobs);
  lvFiles->setRootIsDecorated(false);
  lvFiles->setUniformRowHeights(true);
  lvFiles->setTextElideMode(Qt::ElideMiddle); // a long name keeps its start and its ending
  lvFiles->setAllColumnsShowFocus(true);
  lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvFiles->setFrameShape(QFrame::NoFrame);
  lvFiles->setFont(ListFont());
  lvFiles->setStyleSheet(QStringLiteral("QTreeView { background: white; color: black; }"));
  QHeaderView* header = lvFiles->header();
  header->setSectionsMovable(false);
  header->setStretchLastSection(false);
  // The headers take no click: the list is sorted from View > Sort By, and
  // a header only shows the arrow of the column sorted by (ShowSortOrder).
  header->setSectionsClickable(false);
  // Drops are taken on the viewport, and the three event filters installed below feed eventFilter.
  lvFiles->setAcceptDrops(true);
  lvFiles->viewport()->setAcceptDrops(true);
  lvFiles->viewport()->installEventFilter(this);
  lvFiles->installEventFilter(this);
  header->installEventFilter(this);
  connect(lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (FModel) { // not while the window is taken down
      std::vector<int> rows;
      for (const QModelIndex& row : lvFiles->selectionModel()->selectedRows()) {
        // View rows are turned into job rows before the model sees them, since sorting changes
        // only the view.
        rows.push_back(SortedJobs->SourceRow(row.row()));
      }
      FModel->SelectRows(std::move(rows));
    }
  });

  // A child of the header, placed over the first column; eventFilter places it again whenever the
  // header is resized.
  CheckBoxSelectAll = new QCheckBox(header);
  CheckBoxSelectAll->setObjectName(QStringLiteral("CheckBoxSelectAll"));
  CheckBoxSelectAll->setAccessibleName(QStringLiteral("Select all"));
  connect(CheckBoxSelectAll, &QCheckBox::clicked, this, &TfrmMain::CheckBoxSelectAllClick);
  // A batch of rows read from the model can change what may be started or removed, so the run
  // state is shown again.
  connect(Jobs, &TJobTableModel::rowsRead, this, &TfrmMain::ShowRunState);
  PlaceSelectAllBox();
}

void TfrmMain::BuildFootBar() {
  FootBar = new TImageEx(QStringLiteral("FootBar"), this);
  FootBar->SetStretched(true);
  FootBar->SetButtonImage(QStringLiteral("footbar"));
  FootBar->SetFocusable(false);
  FootBar->setCursor(Qt::ArrowCursor);
  auto link = [this](const QString& name, const QString& text) {
    auto* label = new THoverLabel(name, text, this);
    label->SetUnderlineOnHover(true);
    label->setFont(ListFont());
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->adjustSize();
    return label;
  };
  lblBatchStatus = new QLabel(this);
  lblBatchStatus->setObjectName(QStringLiteral("lblBatchStatus"));
  lblBatchStatus->setAccessibleName(QStringLiteral("Batch progress"));
  lblBatchStatus->setFont(ListFont());
  lblBatchStatus->setStyleSheet(QStringLiteral("color: white;"));
  lblBatchStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SizeGrip = new QSizeGrip(this);
  SizeGrip->setObjectName(QStringLiteral("SizeGrip"));
  SizeGrip->setAccessibleName(QStringLiteral("Resize"));
  AddingPanel = new TAddingPanel(this);
  AddingPanel->setFont(ListFont());
  connect(AddingPanel, &TAddingPanel::cancelClicked, this,
          [this] { Guarded([this] { FModel->CancelAdding(); }); });
  StatusTimer = new QTimer(this);
  // Ticks once a second, and only while a run is going; ShowRunState starts and stops it.
  StatusTimer->setInterval(1000);
  connect(StatusTimer, &QTimer::timeout, this, &TfrmMain::ShowBatchStatus);
  BtnHelp = link(QStringLiteral("BtnHelp"), QStringLiteral("Help"));
  BtnAbout = link(QStringLiteral("BtnAbout"), QStringLiteral("About"));
  connect(BtnHelp, &THoverLabel::clicked, this, &TfrmMain::BtnHelpClick);
  connect(BtnAbout, &THoverLabel::clicked, this, &TfrmMain::BtnAboutClick);
}

// The menu holds every action of the toolbar and the foot bar under the
// desktop's usual names and shortcuts, for keyboard users and for those who
// look for a menu first.
void TfrmMain::BuildMenu() {
  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  MainMenu->setAccessibleName(QStringLiteral("Menu"));
  // Keeps the menu inside the frameless window even on desktops with a global menu bar.
  MainMenu->setNativeMenuBar(false);
  MainMenu->setStyleSheet(QStringLiteral(
      "QMenuBar { background: transparent; color: white; }"
      "QMenuBar::item { background: transparent; padding: 2px 8px; }"
      "QMenuBar::item:selected { background: rgba(255, 255, 255, 48); border-radius: 3px; }"));
  auto action = [this](QMenu* menu, const QString& name, const QString& text,
                       const QKeySequence& keys, void (TfrmMain::*handler)()) {
    auto* item = menu->addAction(text);
    item->setObjectName(name);
    item->setShortcut(keys);
    item->setShortcutContext(Qt::WindowShortcut);
    // The window holds the action too, so its shortcut fires with the window focused.
    addAction(item); // the shortcut works while the menu is closed
    connect(item, &QAction::triggered, this,
            [this, handler] { Guarded([&] { (this->*handler)(); }); });
    return item;
  };
  QMenu* file = MainMenu->addMenu(QStringLiteral("&File"));
  // The actions whose state depends on the run are kept so that ShowRunState can enable and
  // disable them.
  actAdd = action(file, QStringLiteral("actAdd"), QStringLiteral("&Add Files…"), QKeySequence::Open,
                  &TfrmMain::btnAddClick);
  actRemove = action(file, QStringLiteral("actRemove"), QStringLiteral("&Remove Files"),
                     QKeySequence::Delete, &TfrmMain::btnRemoveClick);
  actOpenFolder = action(file, QStringLiteral("actOpenFolder"),
                         QStringLiteral("&Open Output Folder"), {}, &TfrmMain::OpenOutputFolder);
  file->addSeparator();
  action(file, QStringLiteral("actSettings"), QStringLiteral("&Settings…"), {},
         &TfrmMain::btnSettingsClick);
  file->addSeparator();
  action(file, QStringLiteral("actClose"), QStringLiteral("&Quit"),
         QKeySequence(Qt::CTRL | Qt::Key_Q), &TfrmMain::CloseBtnClick);
  QMenu* convert = MainMenu->addMenu(QStringLiteral("&Convert"));
  actStart = action(convert, QStringLiteral("actStart"), QStringLiteral("&Start"),
                    QKeySequence(Qt::CTRL | Qt::Key_Return), &TfrmMain::btnStartClick);
  actPause = action(convert, QStringLiteral("actPause"), QStringLiteral("&Pause"),
                    QKeySequence(Qt::CTRL | Qt::Key_P), &TfrmMain::btnPauseClick);
  actStop = action(convert, QStringLiteral("actStop"), QStringLiteral("S&top"),
                   QKeySequence(Qt::CTRL | Qt::Key_Period), &TfrmMain::btnStopClick);
  BuildSortMenu(*MainMenu->addMenu(QStringLiteral("&View")));
  QMenu* help = MainMenu->addMenu(QStringLiteral("&Help"));
  action(help, QStringLiteral("actHelp"), QStringLiteral("&Help"), QKeySequence::HelpContents,
         &TfrmMain::BtnHelpClick);
  action(help, QStringLiteral("actUpdate"), QStringLiteral("Check for &Update"), {},
         &TfrmMain::btnUpdateClick);
  action(help, QStringLiteral("actAbout"), QStringLiteral("&About"), {}, &TfrmMain::BtnAboutClick);
  MainMenu->adjustSize();
  MainMenu->move(kListMargin, 3);
}

void TfrmMain::BuildSortMenu(QMenu& view) {
  QMenu* sortBy = view.addMenu(QStringLiteral("Sort &By"));
  sortBy->setObjectName(QStringLiteral("mnuSortBy"));
  // SortChoices is filled in menu order: index 0 is List Order and index c+1 is column c.
  auto* choices = new QActionGroup(this); // exclusive: one order at a time
  auto choice = [&](const QString& name, const QString& text, int column) {
    auto* item = sortBy->addAction(text);
    item->setObjectName(name);
    item->setCheckable(true);
    choices->addAction(item);
    connect(item, &QAction::triggered, this, [this, column] {
      SortedJobs->SortBy(column);
      ShowSortOrder();
    });
    SortChoices.push_back(item);
  };
  choice(QStringLiteral("actSortListOrder"), QStringLiteral("&List Order"), -1);
  for (int column = 0; column < kJobColumnCount; ++column) {
    choice(QStringLiteral("actSortBy%1").arg(column), SortChoiceText(column), column);
  }
  sortBy->addSeparator();
  actSortDescending = sortBy->addAction(QStringLiteral("&Descending"));
  actSortDescending->setObjectName(QStringLiteral("actSortDescending"));
  actSortDescending->setCheckable(true);
  connect(actSortDescending, &QAction::triggered, this, [this](bool descending) {
    SortedJobs->SetDescending(descending);
    ShowSortOrder();
  });
  // Checks the entry for the order the sort model starts in.
  ShowSortOrder();
}

// The menu's checks and the header's arrow as the list is sorted.
void TfrmMain::ShowSortOrder() {
  const int column = SortedJobs->SortColumn();
  // List order (column -1) maps to index 0 and column c to c+1, matching the order BuildSortMenu
  // added them.
  SortChoices[column + 1]->setChecked(true);
  actSortDescending->setChecked(SortedJobs->SortOrder() == Qt::DescendingOrder);
  actSortDescending->setEnabled(SortedJobs->CanReverse());
  // With column -1 no arrow is shown. The arrow changes the sorted column's width need, so the
  // columns are fitted again.
  lvFiles->header()->setSortIndicator(column, SortedJobs->SortOrder());
  FitColumns();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

// The toolbar and foot bar span the window, the window buttons keep to its
// right edge, and the job list takes the rest.
void TfrmMain::LayOut() {
  const int w = width();
  const int h = height();
  Image1->setGeometry(0, 0, w, kToolbarHeight);
  // Keeps the buttons 61 and 37 pixels from the right edge, as they are at the 800-pixel opening
  // width.
  MinBtn->move(w - (kWidth - 739), 2);
  constexpr int kFolderLeft = 432;
  // The label runs from x 432 to 16 pixels from the right edge; its width changes with the window,
  // so ShowOutputFolder elides again.
  lblOutputFolder->setGeometry(kFolderLeft, 40, w - kFolderLeft - 16, 20);
  btnChangeFolder->adjustSize();
  btnChangeFolder->move(kFolderLeft, 66);
  ShowOutputFolder();
  CloseBtn->move(w - (kWidth - 763), 2);
  // The list fills the space between the toolbar and the foot bar. At 800 by 548 it sits at (7,
  // 107) with width 784 and height 407.
  lvFiles->setGeometry(kListMargin, kToolbarHeight + 1, w - 2 * kListMargin - 2,
                       h - kToolbarHeight - 1 - kFootHeight);
  const int footTop = h - kFootHeight;
  FootBar->setGeometry(0, footTop, w, kFootHeight);
  BtnHelp->move(27, footTop + (kFootHeight - BtnHelp->height()) / 2);
  BtnAbout->move(65, footTop + (kFootHeight - BtnAbout->height()) / 2);
  lblBatchStatus->setGeometry(140, footTop, w - 140 - 24, kFootHeight);
  AddingPanel->setGeometry(140, footTop + 4, w - 140 - 24, kFootHeight - 8);
  SizeGrip->adjustSize();
  SizeGrip->move(w - SizeGrip->width(), h - SizeGrip->height());
  // Raised so the grip is drawn above the foot bar and the panels over it.
  SizeGrip->raise();
  FitColumns();
}

void TfrmMain::FitColumns() {
  QHeaderView* header = lvFiles->header();
  TJobColumnWidths least{};
  // The header's hints leave room for a sort arrow in every column; only
  // the sorted one shows it, so the others are measured without.
  header->setSortIndicatorShown(false);
  // The cell's margins beside its text, as the header's own hint has them.
  const int margins = header->sectionSizeHint(kStatusColumn) -
                      header->fontMetrics().horizontalAdvance(
                          QString::fromLatin1(kJobColumns[kStatusColumn].Caption));
  for (int column = 0; column < kJobColumnCount; ++column) {
    // A column needs the larger of its header hint and its widest sample text plus the margin.
    least[column] = std::max(
        header->sectionSizeHint(column),
        lvFiles->fontMetrics().horizontalAdvance(QString::fromLatin1(kWidestTexts[column])) +
            margins);
  }
  header->setSortIndicatorShown(true);
  // Only the sorted column gets the hint with the arrow shown, which may be wider.
  if (const int sorted = header->sortIndicatorSection(); sorted >= 0 && sorted < kJobColumnCount) {
    least[sorted] = std::max(least[sorted], header->sectionSizeHint(sorted));
  }
  // FitJobColumns shares the viewport's width out from these least widths.
  const TJobColumnWidths widths = FitJobColumns(lvFiles->viewport()->width(), least);
  for (int column = 0; column < kJobColumnCount; ++column) {
    header->resizeSection(column, widths[column]);
  }
}

void TfrmMain::PlaceSelectAllBox() {
  QHeaderView* header = lvFiles->header();
  CheckBoxSelectAll->adjustSize();
  // Centred in the header's height, and clamped at 0 when the header is shorter than the box.
  CheckBoxSelectAll->move(4, std::max(0, (header->height() - CheckBoxSelectAll->height()) / 2));
}

// ---- User actions --------------------------------------------------------

void TfrmMain::btnAddClick() {
  FModel->AddFiles();
  // Saved after the add, since the option window may have been accepted during it.
  RememberOutputChoices();
  if (!FModel->Adding()) {
    // While adding is still going on, AddingChanged shows the rejected files once it ends.
    ShowRejectedFiles(); // refused before any was probed, or none to add
  }
}

void TfrmMain::ShowRejectedFiles() {
  if (const std::string rejected = app::RejectedFilesMessage(FModel->RejectedFiles());
      !rejected.empty()) {
    Context.Dialogs.Message(this, QMessageBox::Warning, app::kProductCaption,
                            QString::fromStdString(rejected), QMessageBox::Ok);
  }
}
void TfrmMain::btnRemoveClick() {
  FModel->Remove();
}
void TfrmMain::btnStartClick() {
  FModel->Start();
}
void TfrmMain::btnPauseClick() {
  FModel->Pause();
}
void TfrmMain::btnStopClick() {
  FModel->Stop();
}
void TfrmMain::MinBtnClick() {
  showMinimized();
}

void TfrmMain::btnSettingsClick() {
  TForm_Settings settings(Context.Settings, Context.Store, Context.UpdateCheck, this);
  // The settings window lives only for this modal showing.
  Context.Dialogs.ShowModal(settings);
}

void TfrmMain::btnUpdateClick() {
  Context.UpdateCheck.CheckForUpdate(app::TCheckMode::cmInteractive, EndProgramForTheUpdater);
}
void TfrmMain::CloseBtnClick() {
  close();
}

void TfrmMain::CheckBoxSelectAllClick() {
  // The model applies the choice to every row.
  FModel->SelectAll(CheckBoxSelectAll->isChecked());
}

void TfrmMain::AddDroppedFiles(const QStringList& files) {
  // ChooseInputFiles takes these instead of opening the file dialog.
  DroppedFiles = files;
  Guarded([this] { btnAddClick(); });
  DroppedFiles.clear(); // also when the model did not ask (a run is going on)
}

void TfrmMain::FilesHandedOver(const QStringList& files) {
  // A second start brings the window forward even when it passes no files.
  if (isMinimized()) {
    showNormal();
  }
  show();
  raise();
  activateWindow();
  if (files.isEmpty()) {
    return;
  }
  if (!FModel->CanChangeList()) {
    // The refused files are listed one per line in the message.
    ShowMessage("Files cannot be added while files are being converted:\r\n" +
                    files.join(QStringLiteral("\r\n")).toStdString(),
                app::kProductCaption);
    return;
  }
  // After the hand-over has returned: adding shows the option window.
  QMetaObject::invokeMethod(
      this, [this, files] { AddDroppedFiles(files); }, Qt::QueuedConnection);
}

// The help file of the program folder; this program's own help pages (a
// desktop here rarely opens a .chm file) when there is none; the help web
// page when neither is installed.
void TfrmMain::BtnHelpClick() {
  // Candidates are joined straight onto the program folder, so that path must end with a
  // separator.
  const QString folder = QString::fromStdString(Context.ProgramFolder);
  QString target = Context.Settings.HelpURL;
  for (const QString& helpFile : {folder + QStringLiteral("Kelvaro Video Converter.chm"),
                                  folder + QStringLiteral("help/index.html")}) {
    if (QFileInfo::exists(helpFile)) {
      target = helpFile;
      break;
    }
  }
  // Falls back to the help URL from the settings when neither file exists; if nothing opens it,
  // the exception goes to the error dialog.
  if (!Context.Dialogs.OpenUrl(target)) {
    throw std::runtime_error("No program could open '" + target.toStdString() + "'");
  }
}

void TfrmMain::BtnAboutClick() {
  TAboutForm about(Context.Settings.Version, this);
  Context.Dialogs.ShowModal(about);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  bool close = true;
  // When Close throws, close stays true and the window still closes after the error dialog.
  Guarded([&] { close = FModel->Close(); });
  event->setAccepted(close); // refused only when the user kept a run going
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  // The select-all box is centred on the header's height, so it moves when the header resizes.
  if (watched == lvFiles->header() && event->type() == QEvent::Resize) {
    PlaceSelectAllBox();
  } else if (watched == lvFiles->viewport() && event->type() == QEvent::Resize) {
    // The viewport's width is what FitJobColumns shares out.
    FitColumns();
  } else if (watched == lvFiles && event->type() == QEvent::ShortcutOverride &&
             static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    event->accept(); // the list takes its Delete itself, also in a window not yet active
    return true;
  } else if (watched == lvFiles && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete) {
      // Delete removes the selected jobs through the model; returning true keeps the view from
      // handling the key.
      Guarded([this] { btnRemoveClick(); });
      return true;
    }
    if (key->matches(QKeySequence::SelectAll)) {
      // Select All goes to the model so that the check marks and the model's selection agree.
      Guarded([this] { FModel->SelectAll(true); });
      return true;
    }
  } else if (watched == lvFiles->viewport() &&
             (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
    auto* drag = static_cast<QDragMoveEvent*>(event);
    // Files are accepted only as URLs, and only while the list may change; anything else falls
    // through to the default handling.
    if (drag->mimeData()->hasUrls() && FModel->CanChangeList()) {
      drag->acceptProposedAction();
      return true;
    }
  } else if (watched == lvFiles->viewport() && event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    QStringList files;
    for (const QUrl& url : drop->mimeData()->urls()) {
      // Only local regular files are kept, so folders and remote URLs are skipped.
      if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) {
        files << url.toLocalFile();
      }
    }
    // The drop is accepted even when no file was kept.
    drop->acceptProposedAction();
    if (!files.isEmpty()) {
      // After the drop has finished: adding shows the option window.
      QMetaObject::invokeMethod(
          this, [this, files] { AddDroppedFiles(files); }, Qt::QueuedConnection);
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- The model's view ----------------------------------------------------

std::optional<std::vector<std::string>> TfrmMain::ChooseInputFiles(const std::string& filter) {
  // Dropped or handed-over files take precedence over the dialog. An empty list means a cancel and
  // gives nullopt.
  const QStringList files = DroppedFiles.isEmpty()
                                ? Context.Dialogs.OpenFiles(this, QString::fromStdString(filter))
                                : DroppedFiles;
  if (files.isEmpty()) {
    return std::nullopt;
  }
  std::vector<std::string> paths;
  for (const QString& file : files) {
    paths.push_back(file.toStdString());
  }
  return paths;
}

void TfrmMain::ShowOptionWindow(profiles::TOptionModel& options, const std::string& abFileName,
                                int64_t abFileSizeBytes) {
  // Created on the first add of the session and kept, so later batches start from the choices
  // already made.
  if (FrmOption == nullptr) {
    // The first showing of the session starts from the choices of the last.
    app::RestoreOutputChoices(Context.Settings, options);
    FrmOption = new TfrmOption(options, Context.Dialogs, this); // kept for later batches
  }
  FrmOption->PrepareToShow(
      QString::fromStdString(abFileName),
      QString::fromStdString(MegabytesText(abFileSizeBytes, UserDecimalSeparator())));
  Context.Dialogs.ShowModal(*FrmOption);
}

void TfrmMain::ShowMessage(const std::string& text, const std::string& caption) {
  // A user working in another window learns that the batch needs them.
  if (!isActiveWindow()) {
    Context.Dialogs.Notify(QString::fromStdString(caption), QString::fromStdString(text));
  }
  Context.Dialogs.Message(this, QMessageBox::NoIcon, QString::fromStdString(caption),
                          QString::fromStdString(text), QMessageBox::Ok);
}

void TfrmMain::ShowRunEnd(const std::string& text, const std::string& caption,
                          const std::string& outputFolder) {
  // Without an output folder there is nothing to open, so a plain message is shown.
  if (outputFolder.empty()) {
    ShowMessage(text, caption);
    return;
  }
  if (!isActiveWindow()) {
    Context.Dialogs.Notify(QString::fromStdString(caption), QString::fromStdString(text));
  }
  // Answer 0 is the first button, the one that opens the output folder.
  if (Context.Dialogs.Ask(this, QString::fromStdString(caption), QString::fromStdString(text),
                          {QString::fromLatin1(kOpenOutputFolderButton), QStringLiteral("OK")},
                          QMessageBox::NoIcon) == 0) {
    OpenFolder(outputFolder);
  }
}

int TfrmMain::Ask(const std::string& text, const std::string& caption,
                  const std::vector<std::string>& buttons) {
  QStringList shown;
  for (const std::string& button : buttons) {
    shown << QString::fromStdString(button);
  }
  return Context.Dialogs.Ask(this, QString::fromStdString(caption), QString::fromStdString(text),
                             shown);
}

void TfrmMain::RowsReset() {
  Jobs->Reset();
}

void TfrmMain::RowsAppended(int first, int count) {
  // Clearing the selection fires selectionChanged, whose handler passes an empty row list to
  // FModel before the table grows.
  if (lvFiles->selectionModel()->hasSelection()) {
    lvFiles->clearSelection(); // the model drops its selection as rows come
  }
  Jobs->RowsAppended(first, count);
}

void TfrmMain::AddingChanged() {
  const bool adding = FModel->Adding();
  AddingPanel->Show(adding, FModel->AddingProgress());
  lblBatchStatus->setVisible(!adding);
  // Reacts only when adding goes from on to off, and not while it stays on or stays off.
  if (WasAdding && !adding) {
    // After the turn of the loop that ended the adding: the message waits
    // for the user.
    QMetaObject::invokeMethod(
        this, [this] { Guarded([this] { ShowRejectedFiles(); }); }, Qt::QueuedConnection);
  }
  WasAdding = adding;
}

void TfrmMain::RowChanged(int index) {
  Jobs->RowChanged(index);
}

void TfrmMain::LogLineAdded() {} // the window shows the log nowhere

void TfrmMain::RunStateChanged() {
  ShowRunState();
  Jobs->RefreshStatuses(); // a pause or a stop changes the rows' words
}

void TfrmMain::RepaintNow() {
  // Pending row changes are pushed to the table first, then the viewport is painted at once
  // without waiting for the event loop.
  Jobs->FlushNow();
  lvFiles->viewport()->repaint();
}

void TfrmMain::ShowRunState() {
  const bool startVisible = FModel->StartVisible();
  btnStart->setVisible(startVisible);
  btnPause->setVisible(!startVisible);
  const bool canChange = FModel->CanChangeList();
  btnAdd->setEnabled(canChange);
  actAdd->setEnabled(canChange);
  btnRemove->setEnabled(FModel->CanRemove());
  actRemove->setEnabled(FModel->CanRemove());
  btnStart->setEnabled(FModel->CanStart());
  actStart->setEnabled(FModel->CanStart());
  // Pause is offered only while a run is going, not while it is paused or stopped.
  actPause->setEnabled(FModel->RunState() == app::TRunState::rsRunning);
  btnStop->setEnabled(FModel->CanStop());
  actStop->setEnabled(FModel->CanStop());
  actOpenFolder->setEnabled(!FModel->OutputFolderToOpen().empty());
  // Drops are refused while the list cannot change, matching the check in eventFilter.
  lvFiles->viewport()->setAcceptDrops(canChange);
  CheckBoxSelectAll->setChecked(FModel->SelectAllChecked());
  const app::TRunState state = FModel->RunState();
  // The progress tracker is told of each state change with the time, and StatusText later works
  // from what it has recorded.
  BatchProgress.Observe(state, app::TBatchProgress::TClock::now());
  if (state == app::TRunState::rsRunning) {
    StatusTimer->start();
  } else {
    StatusTimer->stop();
  }
  ShowBatchStatus();
}

void TfrmMain::ShowBatchStatus() {
  // Called once a second by StatusTimer while running, and after each state change.
  lblBatchStatus->setText(QString::fromStdString(BatchProgress.StatusText(
      app::TBatchProgress::Items(*FModel), app::TBatchProgress::TClock::now())));
}

} // namespace ui
