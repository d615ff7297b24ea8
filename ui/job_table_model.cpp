/*
 * A Qt table model over app::TJobRows that keeps only a row count and reads each cell's row and
 * task from the source on request. Reset and RowsAppended, on the GUI thread, move Count and tell
 * the view. RowChanged, from any thread, records dirty rows under DirtyLock and queues a single
 * FlushNow, which emits dataChanged once per run of neighbouring rows, then rowsRead. SortKey
 * gives a number or a collation key per cell, and FitJobColumns spreads a window's width over the
 * columns.
 */
#include "ui/job_table_model.h"

#include "app/row_status.h"
#include "platform/file_identity.h"
#include "ui/artwork.h"
#include "ui/job_row_texts.h"

#include <QGuiApplication>

#include <algorithm>

namespace ui {

// A Width of 0 stands for the 50-pixel default in FitJobColumns; the order matches kInputColumn,
// kOutputColumn and kStatusColumn.
const TJobColumn kJobColumns[kJobColumnCount] = {
    {"        Input", 200, Qt::AlignLeft | Qt::AlignVCenter},
    {"Total Time", 70, Qt::AlignRight | Qt::AlignVCenter},
    {"File Size", 70, Qt::AlignRight | Qt::AlignVCenter},
    {"Output", 200, Qt::AlignLeft | Qt::AlignVCenter},
    {"Progress", 80, Qt::AlignRight | Qt::AlignVCenter},
    {"FPS", 0, Qt::AlignCenter},
    {"Duration Time", 80, Qt::AlignRight | Qt::AlignVCenter},
    {"File Size", 70, Qt::AlignRight | Qt::AlignVCenter},
    {"Status", 0, Qt::AlignLeft | Qt::AlignVCenter},
};

TJobColumnWidths FitJobColumns(int available, const TJobColumnWidths& least) {
  constexpr int kDefaultWidth = 50;
  // The check box and the state's icon before the input's name.
  constexpr int kInputDecoration = 40;
  auto isName = [](int column) { return column == kInputColumn || column == kOutputColumn; };
  TJobColumnWidths widths{};
  // rest is the space the names get when every figure takes only its least width; roomy is what
  // they get when each figure takes the larger of its usual and least widths.
  int rest = available;
  int roomy = available; // what the names get beside the figures' usual widths
  for (int column = 0; column < kJobColumnCount; ++column) {
    if (!isName(column)) {
      const int usual = kJobColumns[column].Width > 0 ? kJobColumns[column].Width : kDefaultWidth;
      widths[column] = least[column];
      rest -= least[column];
      roomy -= std::max(usual, least[column]);
    }
  }
  // The figures widen to their usual widths only when both names can still keep their usual 200
  // pixels. The status column keeps its least width, and the unused part of its usual width (at
  // least 50) goes back to the names.
  if (roomy >= kJobColumns[kInputColumn].Width + kJobColumns[kOutputColumn].Width) {
    for (int column = 0; column < kJobColumnCount; ++column) {
      if (!isName(column) && column != kStatusColumn) {
        widths[column] = std::max(widths[column], kJobColumns[column].Width > 0
                                                      ? kJobColumns[column].Width
                                                      : kDefaultWidth);
      }
    }
    rest = roomy + std::max(kDefaultWidth, least[kStatusColumn]) - widths[kStatusColumn];
  }
  // For example, with 1000 pixels, every least width below the usual one and a status least of 30:
  // the other figures take 420, so rest is 1000 - 420 - 30 = 550. The input then gets (550 + 40) /
  // 2 = 295.
  widths[kInputColumn] = std::max(least[kInputColumn], (rest + kInputDecoration) / 2);
  // The output takes what the input left, 255 in that example; on a narrow window both names fall
  // back to their least widths, and the total may then exceed `available`.
  widths[kOutputColumn] = std::max(least[kOutputColumn], rest - widths[kInputColumn]);
  return widths;
}

namespace {

// The columns after the input's name, as the texts name them.
constexpr TJobText kFigureColumns[] = {
    TJobText::jtTotalTime,  TJobText::jtFileSize, TJobText::jtOutput,
    TJobText::jtProgress,   TJobText::jtFPS,      TJobText::jtDurationTime,
    TJobText::jtOutputSize,
};

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

} // namespace

TJobTableModel::TJobTableModel(QObject* parent)
    : QAbstractTableModel(parent), DecimalSeparator(UserDecimalSeparator()) {
  // The icons are drawn once at the screen's pixel ratio, or at 1 when no QGuiApplication exists.
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  const std::pair<app::TRowState, const char*> states[] = {
      {app::TRowState::rsQueued, "statequeued"},   {app::TRowState::rsConverting, "converting"},
      {app::TRowState::rsPaused, "statepaused"},   {app::TRowState::rsConverted, "stateconverted"},
      {app::TRowState::rsStopped, "statestopped"}, {app::TRowState::rsFailed, "statefailed"}};
  for (const auto& [state, picture] : states) {
    StateIcons[static_cast<int>(state)] = QIcon(Picture(QString::fromLatin1(picture), ratio));
  }
}

void TJobTableModel::Attach(app::TJobRows& source) {
  Source = &source;
}

void TJobTableModel::Reset() {
  {
    // Pending dirty rows are dropped, because the view reads every row again; a FlushNow already
    // queued then finds an empty set.
    std::lock_guard<std::mutex> hold(DirtyLock);
    DirtyRows.clear();
  }
  beginResetModel();
  Count = Source ? Source->RowCount() : 0;
  endResetModel();
  emit rowsRead();
}

void TJobTableModel::RowsAppended(int first, int count) {
  // For example, with Count at 10, RowsAppended(10, 5) inserts rows 10 to 14, while
  // RowsAppended(12, 3) or a count of 0 falls back to Reset.
  if (Source == nullptr || first != Count || count <= 0) {
    Reset(); // not the rows this model holds plus some: all again
    return;
  }
  beginInsertRows({}, first, first + count - 1);
  Count = first + count;
  endInsertRows();
}

void TJobTableModel::RowChanged(int index) {
  {
    std::lock_guard<std::mutex> hold(DirtyLock);
    // The set merges repeated reports of one row, and only the first report since the last flush
    // queues FlushNow, so a burst from the workers costs one queued call.
    DirtyRows.insert(index);
    if (FlushQueued) {
      return;
    }
    FlushQueued = true;
  }
  // The call is queued, so FlushNow runs on this object's thread in a later turn of the event
  // loop, not on the calling worker.
  QMetaObject::invokeMethod(this, &TJobTableModel::FlushNow, Qt::QueuedConnection);
}

void TJobTableModel::FlushNow() {
  std::set<int> changed;
  {
    std::lock_guard<std::mutex> hold(DirtyLock);
    // Swapping takes the whole set while workers can keep noting new rows, and clearing
    // FlushQueued lets the next RowChanged queue another flush.
    changed.swap(DirtyRows);
    FlushQueued = false;
  }
  // One notice per run of neighbouring rows: a new run's start changes
  // every row, which a sorted view then orders once, not row by row.
  bool told = false;
  // Rows at or past Count, which the view was not told of, end a run and are skipped. For example,
  // dirty rows {2, 3, 4, 7} give one notice for rows 2 to 4 and one for row 7.
  for (auto row = changed.lower_bound(0); row != changed.end() && *row < Count;) {
    const int first = *row;
    int last = first;
    while (++row != changed.end() && *row == last + 1 && *row < Count) {
      last = *row;
    }
    emit dataChanged(index(first, 0), index(last, kJobColumnCount - 1));
    told = true;
  }
  if (told) {
    emit rowsRead();
  }
}

void TJobTableModel::RefreshStatuses() {
  if (Count > 0) {
    // One notice for the lot: the view repaints the rows it shows.
    emit dataChanged(index(0, 0), index(Count - 1, kJobColumnCount - 1),
                     {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole});
  }
}

TJobSortKey TJobTableModel::SortKey(int row, int column) const {
  // The row is read from the source for each key; the columns after the output also read the task,
  // while the input's figures get an empty task.
  const app::JobRow job = Source->Row(row);
  switch (column) {
  case kInputColumn:
    return Names.Key(platform::LeafOf(job.InputFileName));
  case kOutputColumn:
    return Names.Key(platform::LeafOf(job.OutputFileName));
  case kStatusColumn:
    // By how far the file got, whatever the words.
    return TJobSortKey(
        static_cast<int64_t>(app::RowStatus(Source->TaskStatus(row), Source->RunState()).State));
  default:
    return TJobSortKey(
        JobRowFigure(kFigureColumns[column - 1], job,
                     column > kOutputColumn ? Source->TaskStatus(row) : app::TTaskStatus{}));
  }
}

int TJobTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count;
}

int TJobTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kJobColumnCount;
}

QVariant TJobTableModel::data(const QModelIndex& index, int role) const {
  // A row the source holds but the view was not yet told of (row at or past Count) returns
  // nothing.
  if (Source == nullptr || !index.isValid() || index.row() >= Count) {
    return {};
  }
  const int column = index.column();
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(kJobColumns[column].Alignment);
  }
  const bool asksRow = role == Qt::DisplayRole || role == Qt::AccessibleTextRole ||
                       role == Qt::ToolTipRole || role == Qt::CheckStateRole ||
                       role == Qt::DecorationRole;
  if (!asksRow) {
    return {};
  }
  const app::JobRow row = Source->Row(index.row());
  if (role == Qt::CheckStateRole) {
    return column == kInputColumn ? QVariant(row.Checked ? Qt::Checked : Qt::Unchecked)
                                  : QVariant();
  }
  // A long name is cut in its middle on screen; its tip holds the whole path.
  if (role == Qt::ToolTipRole && column == kInputColumn) {
    return Text(row.InputFileName);
  }
  if (role == Qt::ToolTipRole && column == kOutputColumn) {
    return Text(row.OutputFileName);
  }
  // Columns 1 to 3 (the input's time and size, and the output's name) need no task, so it is not
  // read for them.
  const bool asksTask = column == kStatusColumn || column == kInputColumn || column > kOutputColumn;
  if (!asksTask) {
    return role == Qt::DecorationRole || role == Qt::ToolTipRole
               ? QVariant()
               : Text(JobRowText(kFigureColumns[column - 1], row, {}, DecimalSeparator));
  }
  const app::TTaskStatus task = Source->TaskStatus(index.row());
  const app::TRowStatus status = app::RowStatus(task, Source->RunState());
  switch (role) {
  case Qt::DecorationRole:
    // The row's state beside its name; a file waiting for its turn has none.
    return column == kInputColumn && status.State != app::TRowState::rsQueued
               ? QVariant(StateIcons.at(static_cast<int>(status.State)))
               : QVariant();
  case Qt::ToolTipRole:
    return column == kStatusColumn ? Text(status.Text) : QVariant(); // a long reason
  default:
    if (column == kInputColumn) {
      return Text(platform::LeafOf(row.InputFileName));
    }
    return column == kStatusColumn
               ? Text(status.Text)
               : Text(JobRowText(kFigureColumns[column - 1], row, task, DecimalSeparator));
  }
}

QVariant TJobTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kJobColumnCount) {
    return {};
  }
  if (role == Qt::DisplayRole) {
    return QString::fromLatin1(kJobColumns[section].Caption);
  }
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(kJobColumns[section].Alignment);
  }
  return {};
}

Qt::ItemFlags TJobTableModel::flags(const QModelIndex& index) const {
  // Only the input column carries the check box that setData writes.
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (index.column() == kInputColumn) {
    flags |= Qt::ItemIsUserCheckable;
  }
  return flags;
}

bool TJobTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || index.column() != kInputColumn || Source == nullptr ||
      index.row() >= Count) {
    return false;
  }
  // The check mark lives in the source, and the change is reported for this one cell.
  Source->SetRowChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
  emit dataChanged(index, index);
  return true;
}

} // namespace ui
