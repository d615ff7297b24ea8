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
    {"Status", 0, Qt::AlignLeft | Qt::AlignVCenter},
};

TJobColumnWidths FitJobColumns(int available, const TJobColumnWidths& least) {
  constexpr int kNameColumns[] = {0, 3, kStatusColumn};
  constexpr int kDefaultWidth = 50;
  TJobColumnWidths widths{};
  int figures = 0;
  for (int column = 0; column < kJobColumnCount; ++column) {
    const int usual = kJobColumns[column].Width > 0 ? kJobColumns[column].Width : kDefaultWidth;
    widths[column] = std::max(usual, least[column]);
    if (std::ranges::find(kNameColumns, column) == std::end(kNameColumns)) {
      figures += widths[column];
    }
  }
  const int share = (available - figures) / static_cast<int>(std::size(kNameColumns));
  for (const int column : kNameColumns) {
    widths[column] = std::max(least[column], share);
  }
  return widths;
}

TJobTableModel::TJobTableModel(QObject* parent) : QAbstractTableModel(parent) {
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  ConvertingIcon = QIcon(Picture(QStringLiteral("converting"), ratio));
  const std::pair<app::TRowState, const char*> states[] = {
      {app::TRowState::rsQueued, "statequeued"},   {app::TRowState::rsConverting, "converting"},
      {app::TRowState::rsPaused, "statepaused"},   {app::TRowState::rsConverted, "stateconverted"},
      {app::TRowState::rsStopped, "statestopped"}, {app::TRowState::rsFailed, "statefailed"}};
  for (const auto& [state, picture] : states) {
    StateIcons[state] = QIcon(Picture(QString::fromLatin1(picture), ratio));
  }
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
  Statuses.assign(Rows.size(), {});
  for (int row = 0; row < static_cast<int>(Rows.size()); ++row) {
    Statuses[row] = app::RowStatus(Source->TaskStatus(row), Source->RunState());
  }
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
      Statuses[row] = app::RowStatus(Source->TaskStatus(row), Source->RunState());
      emit dataChanged(index(row, 0), index(row, kJobColumnCount - 1));
    }
  }
  if (!changed.empty()) {
    emit rowsRead();
  }
}

void TJobTableModel::RefreshStatuses() {
  if (Source == nullptr) {
    return;
  }
  const app::TRunState run = Source->RunState();
  for (int row = 0; row < static_cast<int>(Rows.size()); ++row) {
    app::TRowStatus status = app::RowStatus(Source->TaskStatus(row), run);
    if (status.Text != Statuses[row].Text) {
      Statuses[row] = std::move(status);
      emit dataChanged(index(row, kStatusColumn), index(row, kStatusColumn));
    }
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
    if (column == kStatusColumn) {
      return QString::fromStdString(Statuses[index.row()].Text);
    }
    return QString::fromStdString(column == 0 ? row.Caption : row.SubItems[column - 1]);
  case Qt::TextAlignmentRole:
    return QVariant::fromValue(kJobColumns[column].Alignment);
  case Qt::CheckStateRole:
    return column == 0 ? QVariant(row.Checked ? Qt::Checked : Qt::Unchecked) : QVariant();
  case Qt::DecorationRole:
    if (column == kStatusColumn) {
      return StateIcons.at(Statuses[index.row()].State);
    }
    return column == 0 && row.ImageIndex == app::kConvertingIcon ? QVariant(ConvertingIcon)
                                                                 : QVariant();
  case Qt::ToolTipRole:
    if (column == kStatusColumn) {
      return QString::fromStdString(Statuses[index.row()].Text); // a long reason
    }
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
