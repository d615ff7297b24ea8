// TJobTableModel: the job list's rows as the list view lvFiles shows them:
// the caption and seven sub-items in eight columns with their captions,
// widths and alignments, each row's check mark and its "converting" icon.
//
// Threads: rows change on the converter's worker threads. RowChanged only
// notes the row and, once per turn of the event loop, queues an update on
// the GUI thread, which copies the changed rows from the main window's
// model and repaints just those: a long batch repaints what changed, not
// the list per report.
#pragma once

#include "app/job_row.h"
#include "app/row_status.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <array>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace app {
class TMainWindowModel;
}

namespace ui {

struct TJobColumn {
  const char* Caption;
  int Width; // 0: the list's default
  Qt::Alignment Alignment;
};
// The job list's eight usual columns, then the row's status in words.
inline constexpr int kJobColumnCount = 9;
inline constexpr int kStatusColumn = 8;
extern const TJobColumn kJobColumns[kJobColumnCount];
using TJobColumnWidths = std::array<int, kJobColumnCount>;

// The columns' widths in `available` pixels: every column at least as wide
// as its header needs (`least`) and its usual width; the two file-name
// columns and the status give up or take the difference, down to their own
// least, so the figures' headers are never cut and a wider window shows
// longer names.
TJobColumnWidths FitJobColumns(int available, const TJobColumnWidths& least);

class TJobTableModel : public QAbstractTableModel {
  Q_OBJECT

public:
  explicit TJobTableModel(QObject* parent);

  // The model whose rows are shown (borrowed; set once, before any row).
  void Attach(app::TMainWindowModel& source);
  // Rows were added or removed: every row again (GUI thread).
  void Reset();
  // Row `index` changed (any thread).
  void RowChanged(int index);
  // The rows' states again, after the run's state changed (GUI thread).
  void RefreshStatuses();
  // The changed rows now (GUI thread).
  void FlushNow();
  // The rows as shown (GUI thread).
  const std::vector<app::JobRow>& ShownRows() const { return Rows; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
  // Shown rows were read again from the model (GUI thread).
  void rowsRead();

private:
  app::TMainWindowModel* Source = nullptr;
  std::vector<app::JobRow> Rows;         // GUI thread: what the list shows
  std::vector<app::TRowStatus> Statuses; // GUI thread: beside each row
  QIcon ConvertingIcon;
  std::map<app::TRowState, QIcon> StateIcons;

  std::mutex DirtyLock;
  std::set<int> DirtyRows;  // guarded by DirtyLock
  bool FlushQueued = false; // guarded by DirtyLock
};

} // namespace ui
