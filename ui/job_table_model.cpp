#include "ui/job_table_model.h"

#include "app/main_window_model.h"
#include "ui/artwork.h"

#include <QGuiApplication>

#include <algorithm>

namespace ui {

const TJobColumn kJobColumns[kJobColumnCount] = {
    {"        Input", 200, Qt::AlignLeft | Qt::AlignVCenter},
    {"Total Time", 70, Qt::AlignRight | Qt::AlignVCenter},
    {"File Size", 70, Qt::AlignRight | Qt::AlignVCenter},
    {"Output", 200, Qt::AlignLeft | Qt::AlignVCenter},
    {"Progress", 80, Qt::AlignRight | Qt::AlignVCenter},
    {"FPS", 0, Qt::AlignCenter},
    {"Duration Time", 80, Qt::AlignRight | Qt::AlignVCenter},
    {"File Size", 70, Qt::AlignRight | Qt::AlignVCenter},
};

TJobColumnWidths FitJobColumns(int available, const TJobColumnWidths& least) {
  constexpr int kNameColumns[] = {0, 3};
  constexpr int kDefaultWidth = 50;
  TJobColumnWidths widths{};
  int figures = 0;
  for (int column = 0; column < kJobColumnCount; ++column) {
    const int usual = kJobColumns[column].Width > 0 ? kJobColumns[column].Width : kDefaultWidth;
    widths[column] = std::max(usual, least[column]);
    if (column != kNameColumns[0] && column != kNameColumns[1]) {
      figures += widths[column];
    }
  }
  const int share = (available - figures) / 2;
  for (const int column : kNameColumns) {
    widths[column] = std::max(least[column], share);
  }
  return widths;
}

TJobTableModel::TJobTableModel(QObject* parent) : QAbstractTableModel(parent) {
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  ConvertingIcon = QIcon(Picture(QStringLiteral("converting"), ratio));
}

void TJobTableModel::Attach(app::TMainWindowModel& source) {
  Source = &source;
}

void TJobTableModel::Reset() {
  {
    std::lock_guard<std::mutex> hold(DirtyLock);
    DirtyRows.clear();
  }
  beginResetModel();
  Rows = Source ? Source->Rows() : std::vector<app::JobRow>{};
  endResetModel();
  emit rowsRead();
}

void TJobTableModel::RowChanged(int index) {
  {
    std::lock_guard<std::mutex> hold(DirtyLock);
    DirtyRows.insert(index);
    if (FlushQueued) {
      return;
    }
    FlushQueued = true;
  }
  QMetaObject::invokeMethod(this, &TJobTableModel::FlushNow, Qt::QueuedConnection);
}

void TJobTableModel::FlushNow() {
  std::set<int> changed;
  {
    std::lock_guard<std::mutex> hold(DirtyLock);
    changed.swap(DirtyRows);
    FlushQueued = false;
  }
  if (Source == nullptr) {
    return;
  }
  for (const int row : changed) {
    if (row >= 0 && row < static_cast<int>(Rows.size())) {
      Rows[row] = Source->Row(row);
      emit dataChanged(index(row, 0), index(row, kJobColumnCount - 1));
    }
  }
  if (!changed.empty()) {
    emit rowsRead();
  }
}

int TJobTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int TJobTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kJobColumnCount;
}

QVariant TJobTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(Rows.size())) {
    return {};
  }
  const app::JobRow& row = Rows[index.row()];
  const int column = index.column();
  switch (role) {
  case Qt::DisplayRole:
  case Qt::AccessibleTextRole:
    return QString::fromStdString(column == 0 ? row.Caption : row.SubItems[column - 1]);
  case Qt::TextAlignmentRole:
    return QVariant::fromValue(kJobColumns[column].Alignment);
  case Qt::CheckStateRole:
    return column == 0 ? QVariant(row.Checked ? Qt::Checked : Qt::Unchecked) : QVariant();
  case Qt::DecorationRole:
    return column == 0 && row.ImageIndex == app::kConvertingIcon ? QVariant(ConvertingIcon)
                                                                 : QVariant();
  case Qt::ToolTipRole:
    return column == 3 ? QString::fromStdString(row.SubItems[app::jcOutputFolder] +
                                                row.SubItems[app::jcOutput])
                       : QVariant();
  default:
    return {};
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
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (index.column() == 0) {
    flags |= Qt::ItemIsUserCheckable;
  }
  return flags;
}

bool TJobTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || index.column() != 0 || Source == nullptr) {
    return false;
  }
  Source->SetRowChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
  Rows[index.row()] = Source->Row(index.row());
  emit dataChanged(index, index);
  return true;
}

} // namespace ui
