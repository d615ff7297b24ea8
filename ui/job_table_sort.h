// TJobTableSort: the job table as the list lvFiles shows it, in the order
// of the column the user sorted by (View > Sort By: a column, then
// Descending to reverse, or List Order to give back the list's own order),
// or in the list's own order. Only the view is sorted: row i of the job list stays task i, the
// tasks convert in the list's order, and what works on rows (selection,
// Remove, check marks) reaches the job list through SourceRow. What is kept
// is a mapping of row numbers, two numbers a row, never the rows: keys are
// read from the table when an order is made.
//
// The order is kept as the list changes without sorting it all again per
// row: a sort reads each row's key once; rows that arrive, and rows whose
// figures changed, are placed by a binary search among the others (many at
// once: the list is sorted again, which costs less then). Rows equal in the
// column keep the list's order, also in a descending sort.
//
// The table tells of resets, appended rows and changed rows; this follows
// those (GUI thread).
#pragma once

#include "ui/job_sort_key.h"

#include <QAbstractProxyModel>

#include <vector>

namespace ui {

class TJobTableModel;

// Column `column`'s name in the Sort By menu: its caption without the
// spaces that make room for the check box, told apart by the file it
// describes where two columns share a caption ("File Size (input)").
QString SortChoiceText(int column);

class TJobTableSort final : public QAbstractProxyModel {
  Q_OBJECT

public:
  TJobTableSort(TJobTableModel& table, QObject* parent);

  // The job list's row (the task) shown in row `viewRow`.
  int SourceRow(int viewRow) const { return ViewToTable.at(viewRow); }
  // The column the rows are sorted by; -1: the list's own order.
  int SortColumn() const { return Column; }
  Qt::SortOrder SortOrder() const { return Order; }

  // The menu's choices. SortBy keeps the direction chosen; the list's own
  // order (column -1) has none, so choosing it drops Descending, and
  // Descending means something only while a column is chosen.
  void SortBy(int column);
  void SetDescending(bool descending);
  bool CanReverse() const { return Column >= 0; }

  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  QModelIndex mapToSource(const QModelIndex& viewIndex) const override;
  QModelIndex mapFromSource(const QModelIndex& tableIndex) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  void TableReset();
  void TableRowsInserted(int first, int last);
  void TableDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                        const QList<int>& roles);

  // Table row `row`'s key in the column sorted by (all alike in the list's
  // own order).
  TJobSortKey KeyOf(int row) const;
  // Whether table row `a`, of key `keyA`, is shown before row `b`.
  bool Precedes(const TJobSortKey& keyA, int a, const TJobSortKey& keyB, int b) const;
  // Every table row in the order shown.
  std::vector<int> Sorted() const;
  // Whether placing `count` rows one by one costs less than a sort.
  bool FewToPlace(int count) const;
  // The order shown with table rows `rows` taken out and put back in their
  // places, each found by a binary search among the others.
  std::vector<int> Replaced(const std::vector<int>& rows) const;
  // Shows the rows in `order`; the selection and current row follow their
  // rows.
  void Reorder(std::vector<int> order);
  void MapTableRows();

  TJobTableModel& Table;
  int Column = -1;
  Qt::SortOrder Order = Qt::AscendingOrder;
  std::vector<int> ViewToTable; // by row shown: the table's row
  std::vector<int> TableToView; // by table row: where it is shown
};

} // namespace ui
