// TJobTableModel: the job list's rows, in the list's order, as the list
// view lvFiles shows them (through TJobTableSort, job_table_sort.h, which
// orders them as the user sorted them): the input's name and seven figures
// in eight columns with their captions, widths and alignments, each row's
// check mark, its state's icon and its status in words.
//
// It keeps no copy of the rows: each request reads the one row it is about
// from the main window's model (app::TJobRows), so a list of 10,000 files
// costs the view nothing but the rows on screen, and the texts are made
// here from the model's numbers.
//
// Threads: rows change on the converter's worker threads. RowChanged only
// notes the row and, once per turn of the event loop, queues an update on
// the GUI thread that tells the view which rows changed: a long batch
// repaints what changed, not the list per report.
#pragma once

#include "app/job_row.h"
#include "ui/job_sort_key.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <array>
#include <map>
#include <mutex>
#include <set>

namespace ui {

struct TJobColumn {
  const char* Caption;
  int Width; // 0: the list's default
  Qt::Alignment Alignment;
};
// The job list's eight usual columns, then the row's status in words.
inline constexpr int kJobColumnCount = 9;
inline constexpr int kInputColumn = 0;
inline constexpr int kOutputColumn = 3;
inline constexpr int kStatusColumn = 8;
extern const TJobColumn kJobColumns[kJobColumnCount];
using TJobColumnWidths = std::array<int, kJobColumnCount>;

// The columns' widths in `available` pixels. Each column is at least as
// wide as `least` (its header and its widest usual text, kWidestTexts); the
// figures take their usual widths where the two file names keep theirs
// beside them; the two names share the rest, the input's beside its check
// box and icon. So no header, figure or usual status is cut, long names
// lose their middle, and a wider window shows longer names.
TJobColumnWidths FitJobColumns(int available, const TJobColumnWidths& least);
// The widest text each column usually shows (empty: a name, any width).
inline constexpr const char* kWidestTexts[kJobColumnCount] = {
    "", "99999sec.", "999.99 MB", "", "100%", "999", "99999sec.", "999.99 MB",
    "Stopped (partial file kept)"};

class TJobTableModel : public QAbstractTableModel {
  Q_OBJECT

public:
  explicit TJobTableModel(QObject* parent);

  // The rows to show (borrowed; set once, before any row).
  void Attach(app::TJobRows& source);
  // Rows were added or removed: the view asks again (GUI thread).
  void Reset();
  // Rows `first` to `first + count - 1` were appended (GUI thread): the
  // view is told of just those, so a list that grows by thousands is not
  // laid out again each time.
  void RowsAppended(int first, int count);
  // Row `index` changed (any thread).
  void RowChanged(int index);
  // The run's state changed, and with it every row's words (GUI thread).
  void RefreshStatuses();
  // The changed rows now (GUI thread).
  void FlushNow();
  // What row `row` is ordered by in `column` when the list is sorted by it
  // (GUI thread): it reads that row, and its task only for a column of the
  // run.
  TJobSortKey SortKey(int row, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
  // Rows changed and the view was told (GUI thread).
  void rowsRead();

private:
  app::TJobRows* Source = nullptr;
  // GUI thread: the rows the view was told of; rows the source gained
  // since are shown at the next Reset.
  int Count = 0;
  const char DecimalSeparator;
  const TNameOrder Names;
  std::map<int, QIcon> StateIcons; // by app::TRowState

  std::mutex DirtyLock;
  std::set<int> DirtyRows;  // guarded by DirtyLock
  bool FlushQueued = false; // guarded by DirtyLock
};

} // namespace ui
