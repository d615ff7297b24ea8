/*
 * Shows the job table in the order of a chosen column without moving the table's own rows. The
 * whole state is two index vectors that are inverses of each other, and keys are read from the
 * table only while an order is being built. The table's reset, append and data-change signals
 * drive the rebuilds. A small batch of new or changed rows is placed by binary search into the
 * current order, while a large batch brings a full sort. Every order change goes through Reorder
 * so persistent indexes follow their rows, and MapTableRows must run after each change to
 * ViewToTable to keep TableToView its inverse.
 */
#include "ui/job_table_sort.h"

#include "ui/job_table_model.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <numeric>
#include <utility>

namespace ui {

TJobTableSort::TJobTableSort(TJobTableModel& table, QObject* parent)
    : QAbstractProxyModel(parent), Table(table) {
  setSourceModel(&table);
  // The table's reset is forwarded at once to beginResetModel, so views drop their indexes before
  // the table's rows change; TableReset then rebuilds both vectors and ends the reset.
  connect(&table, &QAbstractItemModel::modelAboutToBeReset, this, &TJobTableSort::beginResetModel);
  connect(&table, &QAbstractItemModel::modelReset, this, &TJobTableSort::TableReset);
  // The parent index is dropped because this proxy is flat: index() refuses any valid parent.
  connect(&table, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { TableRowsInserted(first, last); });
  connect(&table, &QAbstractItemModel::dataChanged, this, &TJobTableSort::TableDataChanged);
  // Column starts at -1, so Sorted gives the identity order here, and MapTableRows builds its
  // inverse.
  ViewToTable = Sorted();
  MapTableRows();
}

QString SortChoiceText(int column) {
  // Captions are compared trimmed, so leading spaces left for the check box do not make two equal
  // captions differ.
  const QString caption = QString::fromLatin1(kJobColumns[column].Caption).trimmed();
  const bool shared =
      std::count_if(std::begin(kJobColumns), std::end(kJobColumns), [&](const TJobColumn& other) {
        return QString::fromLatin1(other.Caption).trimmed() == caption;
      }) > 1;
  // A suffix is added only when more than one column has this trimmed caption; columns before
  // kOutputColumn count as input and the rest as output.
  if (!shared) {
    return caption;
  }
  return caption +
         (column < kOutputColumn ? QStringLiteral(" (input)") : QStringLiteral(" (output)"));
}

void TJobTableSort::SortBy(int column) {
  sort(column, Order);
}

void TJobTableSort::SetDescending(bool descending) {
  sort(Column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TJobTableSort::sort(int column, Qt::SortOrder order) {
  // An out-of-range column, such as -1 or columnCount(), means list order, and list order always
  // forces ascending, so Descending cannot stay set without a column.
  Column = column >= 0 && column < Table.columnCount() ? column : -1;
  Order = Column >= 0 ? order : Qt::AscendingOrder;
  Reorder(Sorted());
}

bool TJobTableSort::Precedes(const TJobSortKey& keyA, int a, const TJobSortKey& keyB, int b) const {
  const int order = keyA.Compare(keyB);
  // Ties fall back to the table row number in both directions, so no two entries ever compare
  // equal and std::sort, though unstable, gives a stable result. For example, rows 3 and 5 with
  // equal keys show 3 first even when descending.
  if (order == 0) {
    return a < b;
  }
  return Order == Qt::AscendingOrder ? order < 0 : order > 0;
}

TJobSortKey TJobTableSort::KeyOf(int row) const {
  // With no sort column every row gets the same key, so Precedes reduces to table-row order.
  return Column < 0 ? TJobSortKey(0) : Table.SortKey(row, Column);
}

std::vector<int> TJobTableSort::Sorted() const {
  std::vector<int> order(Table.rowCount());
  std::iota(order.begin(), order.end(), 0);
  if (Column < 0) {
    return order;
  }
  // Each key is read once into a pair before sorting, so the comparator never calls back into the
  // table: n key reads instead of about n·log n.
  std::vector<std::pair<TJobSortKey, int>> keyed;
  keyed.reserve(order.size());
  for (const int row : order) {
    keyed.emplace_back(KeyOf(row), row);
  }
  std::sort(keyed.begin(), keyed.end(), [this](const auto& a, const auto& b) {
    return Precedes(a.first, a.second, b.first, b.second);
  });
  std::transform(keyed.begin(), keyed.end(), order.begin(),
                 [](const auto& entry) { return entry.second; });
  return order;
}

bool TJobTableSort::FewToPlace(int count) const {
  const int rows = Table.rowCount();
  // Placing count rows costs about count·log2(rows) key reads, approximated with bit_width. For
  // 1000 rows bit_width is 10, so 99 rows are placed one by one (990 < 1000) while 100 take a full
  // sort. The 64-bit product cannot overflow. List order always places, since a placement there is
  // cheap.
  return Column < 0 || int64_t{count} * std::bit_width(static_cast<unsigned>(rows)) < int64_t{rows};
}

std::vector<int> TJobTableSort::Replaced(const std::vector<int>& rows) const {
  // Sized by TableToView, so every entry of rows must already be a table row the mapping knows.
  std::vector<bool> moving(TableToView.size());
  for (const int row : rows) {
    moving[row] = true;
  }
  std::vector<int> order;
  order.reserve(ViewToTable.size());
  std::copy_if(ViewToTable.begin(), ViewToTable.end(), std::back_inserter(order),
               [&](int row) { return !moving[row]; });
  // Rows are put back one at a time into an order that stays sorted after each insertion, which is
  // what partition_point needs for the next row.
  for (const int row : rows) {
    const TJobSortKey key = KeyOf(row);
    // The first entry that does not precede the moved row is its unique place, because ties are
    // broken by row number. Each probe reads the other row's key again, about log2(n) reads per
    // row.
    const auto place = std::partition_point(order.begin(), order.end(), [&](int other) {
      return Precedes(KeyOf(other), other, key, row);
    });
    order.insert(place, row);
  }
  return order;
}

void TJobTableSort::Reorder(std::vector<int> order) {
  // An unchanged order returns before layoutAboutToBeChanged, so a re-sort that moves nothing
  // emits no signals.
  if (order == ViewToTable) {
    return;
  }
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Persistent indexes are noted as table rows before ViewToTable is replaced, then turned back
  // into view rows through the new TableToView, so the selection and the current row stay on the
  // same jobs.
  const QModelIndexList before = persistentIndexList();
  std::vector<int> tableRows;
  tableRows.reserve(before.size());
  for (const QModelIndex& shown : before) {
    tableRows.push_back(ViewToTable[shown.row()]);
  }
  ViewToTable = std::move(order);
  MapTableRows();
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i) {
    after.push_back(index(TableToView[tableRows[i]], before[i].column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TJobTableSort::MapTableRows() {
  // ViewToTable must be a permutation of 0..n-1 so that each slot is overwritten exactly once.
  TableToView.assign(ViewToTable.size(), 0);
  for (std::size_t view = 0; view < ViewToTable.size(); ++view) {
    TableToView[ViewToTable[view]] = static_cast<int>(view);
  }
}

void TJobTableSort::TableReset() {
  ViewToTable = Sorted();
  MapTableRows();
  endResetModel();
}

void TJobTableSort::TableRowsInserted(int first, int last) {
  const int count = last - first + 1;
  const int shown = static_cast<int>(ViewToTable.size());
  // Shown at the end first, then moved to their places.
  beginInsertRows({}, shown, shown + count - 1);
  // Entries at or after the insertion point are renumbered before the new rows are appended, so no
  // table row appears twice.
  for (int& row : ViewToTable) {
    if (row >= first) {
      row += count;
    }
  }
  std::vector<int> added(count);
  std::iota(added.begin(), added.end(), first);
  ViewToTable.insert(ViewToTable.end(), added.begin(), added.end());
  MapTableRows();
  endInsertRows();
  Reorder(FewToPlace(count) ? Replaced(added) : Sorted());
}

void TJobTableSort::TableDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles) {
  const int first = topLeft.row();
  const int last = bottomRight.row();
  // In list order a data change cannot move a row, so only a sorted view is reordered.
  if (Column >= 0) {
    std::vector<int> changed(last - first + 1);
    std::iota(changed.begin(), changed.end(), first);
    Reorder(FewToPlace(last - first + 1) ? Replaced(changed) : Sorted());
  }
  // After a reorder the changed rows can be scattered in the view; the signal spans the smallest
  // view range that holds all of them, unchanged rows between included.
  int top = rowCount();
  int bottom = -1;
  for (int row = first; row <= last; ++row) {
    top = std::min(top, TableToView[row]);
    bottom = std::max(bottom, TableToView[row]);
  }
  emit dataChanged(index(top, topLeft.column()), index(bottom, bottomRight.column()), roles);
}

QModelIndex TJobTableSort::mapToSource(const QModelIndex& viewIndex) const {
  // Rows past the end return an invalid index instead of reading past ViewToTable.
  if (!viewIndex.isValid() || viewIndex.row() >= rowCount()) {
    return {};
  }
  return Table.index(ViewToTable[viewIndex.row()], viewIndex.column());
}

QModelIndex TJobTableSort::mapFromSource(const QModelIndex& tableIndex) const {
  if (!tableIndex.isValid() || tableIndex.row() >= static_cast<int>(TableToView.size())) {
    return {};
  }
  return index(TableToView[tableIndex.row()], tableIndex.column());
}

QModelIndex TJobTableSort::index(int row, int column, const QModelIndex& parent) const {
  // Flat list: a valid parent has no children, and out-of-range cells give an invalid index.
  if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
    return {};
  }
  return createIndex(row, column);
}

QModelIndex TJobTableSort::parent(const QModelIndex&) const {
  return {};
}

int TJobTableSort::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(ViewToTable.size());
}

int TJobTableSort::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Table.columnCount();
}

// The columns are the table's, also while the list is empty.
QVariant TJobTableSort::headerData(int section, Qt::Orientation orientation, int role) const {
  return Table.headerData(section, orientation, role);
}

} // namespace ui
