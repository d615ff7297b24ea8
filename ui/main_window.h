// TfrmMain: the main window, "Larkspur". A rounded borderless window with the
// toolbar picture it is dragged by, the toolbar's picture buttons, the job
// list lvFiles with its select-all box, and the "Help" and "About" links.
// It shows the main window's model (app/main_window_model.h) and forwards
// every button to it; it is the model's view, so the dialogs the model asks
// for are real ones here, and the rows it reports changed are repainted on
// the GUI thread.
#pragma once

#include "app/batch_progress.h"
#include "app/main_window_model.h"
#include "app/main_window_view.h"
#include "ui/program_context.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QSizeGrip;
class QTimer;
class QTreeView;

namespace ui {

inline constexpr char kOpenOutputFolderButton[] = "Open Output Folder";

class TAddingPanel;
class TImageEx;
class THoverLabel;
class TJobTableModel;
class TJobTableSort;
class TfrmOption;

class TfrmMain : public QWidget, public app::TMainWindowView {
  Q_OBJECT

public:
  explicit TfrmMain(TProgramContext& context, QWidget* parent = nullptr);
  ~TfrmMain() override;

  app::TMainWindowModel& Model() { return *FModel; }
  // The option window once the first Add has shown it, else nullptr.
  TfrmOption* OptionWindow() const { return FrmOption; }

  // Adds files as if they were chosen in the open dialog (files dropped on
  // the job list).
  void AddDroppedFiles(const QStringList& files);
  // Files a second start of the program handed over (or the first start's
  // own): the window comes to the front and adds them.
  void FilesHandedOver(const QStringList& files);

  // app::TMainWindowView
  std::optional<std::vector<std::string>> ChooseInputFiles(const std::string& filter) override;
  void ShowOptionWindow(profiles::TOptionModel& options, const std::string& abFileName,
                        int64_t abFileSizeBytes) override;
  void ShowMessage(const std::string& text, const std::string& caption) override;
  // The end message offers the outputs' folder beside OK.
  void ShowRunEnd(const std::string& text, const std::string& caption,
                  const std::string& outputFolder) override;
  int Ask(const std::string& text, const std::string& caption,
          const std::vector<std::string>& buttons) override;
  void RowsReset() override;
  void RowsAppended(int first, int count) override;
  void AddingChanged() override;
  void RowChanged(int index) override;
  void LogLineAdded() override;
  void RunStateChanged() override;
  // Paints the job list with the model's rows now, without waiting for the
  // queued row updates (the window pictures).
  void RepaintNow();

protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormCreate();
  void BuildToolbar();
  void BuildJobList();
  void BuildFootBar();
  void BuildMenu();
  void BuildOutputFolder();
  void btnChangeFolderClick();
  void ShowOutputFolder();
  void OpenOutputFolder();
  void OpenFolder(const std::string& folder);
  void RememberOutputChoices();
  void LayOut();
  void FitColumns();
  // View > Sort By: the list's order or a column's, and Descending.
  void BuildSortMenu(QMenu& view);
  void ShowSortOrder();
  TImageEx* ToolbarButton(const QString& name, const QString& picture, const QString& hint,
                          int left, void (TfrmMain::*click)());

  void btnAddClick();
  void btnRemoveClick();
  void btnSettingsClick();
  void btnStartClick();
  void btnPauseClick();
  void btnStopClick();
  void btnUpdateClick();
  void MinBtnClick();
  void CloseBtnClick();
  void BtnHelpClick();
  void BtnAboutClick();
  void CheckBoxSelectAllClick();
  // Buttons, select-all box and status line from the model.
  void ShowRunState();
  void ShowBatchStatus();
  // Every file an Add could not take, and why, at once rather than in the
  // log.
  void ShowRejectedFiles();
  void PlaceSelectAllBox();

  TProgramContext& Context;
  TImageEx* Image1 = nullptr;
  TImageEx* btnAdd = nullptr;
  TImageEx* btnRemove = nullptr;
  TImageEx* btnSettings = nullptr;
  TImageEx* btnStart = nullptr;
  TImageEx* btnPause = nullptr;
  TImageEx* btnStop = nullptr;
  TImageEx* btnUpdate = nullptr;
  TImageEx* MinBtn = nullptr;
  TImageEx* CloseBtn = nullptr;
  QTreeView* lvFiles = nullptr;
  QCheckBox* CheckBoxSelectAll = nullptr;
  THoverLabel* BtnHelp = nullptr;
  THoverLabel* BtnAbout = nullptr;
  QLabel* abVersion = nullptr;
  QLabel* lblBatchStatus = nullptr;
  TAddingPanel* AddingPanel = nullptr;
  bool WasAdding = false;
  TImageEx* FootBar = nullptr;
  QSizeGrip* SizeGrip = nullptr;
  QMenuBar* MainMenu = nullptr;
  QLabel* lblOutputFolder = nullptr;
  QPushButton* btnChangeFolder = nullptr;
  QAction* actAdd = nullptr;
  QAction* actRemove = nullptr;
  QAction* actStart = nullptr;
  QAction* actPause = nullptr;
  QAction* actStop = nullptr;
  QAction* actOpenFolder = nullptr;
  std::vector<QAction*> SortChoices; // List Order, then one a column
  QAction* actSortDescending = nullptr;
  QTimer* StatusTimer = nullptr; // the time left goes on counting between reports
  app::TBatchProgress BatchProgress;
  TJobTableModel* Jobs = nullptr;
  TJobTableSort* SortedJobs = nullptr; // what lvFiles shows: Jobs as the user sorted them
  TfrmOption* FrmOption = nullptr;     // created at the first Add, kept
  QStringList DroppedFiles;            // answer the next open dialog with these
  // Declared last, and reset first by the destructor: it waits for the run
  // to end while the window's parts are still there.
  std::unique_ptr<app::TMainWindowModel> FModel;
};

} // namespace ui
