// The desktop's job table over 10,000 rows: what showing the list, a
// screenful of rows and a scroll through every row cost; then, sorted as
// View > Sort By sorts it, what sorting by each kind of column costs,
// with the list's view laying itself out and painting again, and what one
// row's progress report and one arriving row cost while the list is
// sorted. The rows come from a source that makes each on request, as the
// main window's model does, so the figures are the table's own work plus
// one row's copy per request.
#include "bench/process_cost.h"
#include "ui/job_table_model.h"
#include "ui/job_table_sort.h"

#include <QApplication>
#include <QTreeView>

#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
constexpr int kRows = 10000;
constexpr int kScreenRows = 25;
constexpr int kUpdates = 200; // reports and arrivals measured, each alone

class TBenchRows final : public app::TJobRows {
public:
  int RowCount() const override { return Count; }
  app::JobRow Row(int index) const override {
    app::JobRow row;
    row.InputFileName = "/home/user/Videos/holiday " + std::to_string(index) + ".mp4";
    // Lengths and sizes all over the range, so a sort has work to do.
    row.InputDurationUs = int64_t{index * 7919 % 3600} * 1000000;
    row.InputSizeBytes = int64_t{index * 104729 % 500000} * 1024;
    row.OutputFileName = "/home/user/Videos/holiday " + std::to_string(index) + "(new).avi";
    return row;
  }
  app::TTaskStatus TaskStatus(int index) const override {
    app::TTaskStatus status;
    if (index < static_cast<int>(Percent.size()) && Percent[index] >= 0) {
      status.State = app::TTaskState::tsRunning;
      status.Reported = true;
      status.Percent = Percent[index];
      status.FPS = 120;
      status.Progress.ConvertedMs = Percent[index] * 600;
      status.Progress.WrittenBytes = int64_t{Percent[index]} * 104857;
    }
    return status;
  }
  app::TRunState RunState() const override { return app::TRunState::rsRunning; }
  void SetRowChecked(int, bool) override {}

  int Count = kRows;
  std::vector<int> Percent = std::vector<int>(kRows, -1); // -1: not reported
};

// Every role a list view asks of a cell it paints.
void PaintRows(const ui::TJobTableModel& table, int first, int count) {
  for (int row = first; row < first + count; ++row) {
    for (int column = 0; column < ui::kJobColumnCount; ++column) {
      const QModelIndex cell = table.index(row, column);
      for (const int role :
           {Qt::DisplayRole, Qt::DecorationRole, Qt::CheckStateRole, Qt::TextAlignmentRole}) {
        (void)table.data(cell, role);
      }
    }
  }
}

double MillisecondsSince(TClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// The view lays the rows out again and paints what it shows.
void ShowAgain(QTreeView& view) {
  QCoreApplication::processEvents();
  view.viewport()->repaint();
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  TBenchRows rows;
  for (int index = 0; index < kRows; index += 3) {
    rows.Percent[index] = index % 101; // a third of the files under way
  }
  ui::TJobTableModel table(nullptr);
  table.Attach(rows);

  auto start = TClock::now();
  table.Reset();
  const double resetMs = MillisecondsSince(start);

  start = TClock::now();
  PaintRows(table, kRows / 2, kScreenRows);
  const double screenMs = MillisecondsSince(start);

  start = TClock::now();
  for (int first = 0; first + kScreenRows <= kRows; first += kScreenRows) {
    PaintRows(table, first, kScreenRows);
  }
  const double scrollMs = MillisecondsSince(start);

  std::printf("job table, %d rows: shown in %.3f ms, a screen of %d rows painted in %.3f ms, "
              "every row painted once (a scroll from top to bottom) in %.1f ms %s\n",
              kRows, resetMs, kScreenRows, screenMs, scrollMs, bench::LoadMark().c_str());

  ui::TJobTableSort sorted(table, nullptr);
  QTreeView view;
  view.setUniformRowHeights(true);
  view.setModel(&sorted);
  view.resize(800, 420);
  view.show();
  ShowAgain(view);
  const struct {
    int Column;
    const char* Kind;
  } columns[] = {{ui::kInputColumn, "a name (Input)"},
                 {1, "a figure of the file (Total Time)"},
                 {4, "a figure of the run (Progress)"},
                 {ui::kStatusColumn, "the status"}};
  for (const auto& [column, kind] : columns) {
    double sortMs[2] = {};
    double shownMs[2] = {};
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      start = TClock::now();
      sorted.sort(column, order);
      sortMs[order] = MillisecondsSince(start);
      ShowAgain(view);
      shownMs[order] = MillisecondsSince(start);
    }
    std::printf("sorted by %s: %.1f ms, shown sorted after %.1f ms; reversed: %.1f ms, shown "
                "after %.1f ms %s\n",
                kind, sortMs[0], shownMs[0], sortMs[1], shownMs[1], bench::LoadMark().c_str());
  }

  // Sorted by progress, a report moves its row; sorted by name it does not.
  for (const auto& [column, kind] : {columns[2], columns[0]}) {
    sorted.sort(column, Qt::DescendingOrder);
    ShowAgain(view);
    double reportMs = 0;
    double shownMs = 0;
    for (int update = 0; update < kUpdates; ++update) {
      const int row = update * 37 % kRows;
      rows.Percent[row] = (rows.Percent[row] + 50) % 101;
      start = TClock::now();
      table.RowChanged(row);
      table.FlushNow();
      reportMs += MillisecondsSince(start);
      ShowAgain(view);
      shownMs += MillisecondsSince(start);
    }
    std::printf("sorted by %s, one row's progress report: %.3f ms, shown after %.3f ms "
                "(mean of %d) %s\n",
                kind, reportMs / kUpdates, shownMs / kUpdates, kUpdates, bench::LoadMark().c_str());
  }

  // A new run clears every row's figures, and every row reports a change
  // at once.
  sorted.sort(4, Qt::DescendingOrder);
  ShowAgain(view);
  for (int row = 0; row < kRows; ++row) {
    rows.Percent[row] = -1;
  }
  start = TClock::now();
  for (int row = 0; row < kRows; ++row) {
    table.RowChanged(row);
  }
  table.FlushNow();
  const double everyRowMs = MillisecondsSince(start);
  ShowAgain(view);
  std::printf("sorted by a figure of the run, every row changed at once (a new run): %.1f ms, "
              "shown after %.1f ms %s\n",
              everyRowMs, MillisecondsSince(start), bench::LoadMark().c_str());

  // Rows arriving: at the end of the list in its own order (what the view
  // costs anyway), then in their places in the sorted list.
  for (const auto& [column, kind] :
       {std::pair{-1, "in the list's order, one row added at its end"},
        std::pair{1, "sorted by a figure of the file, one row added in its place"}}) {
    sorted.sort(column, Qt::AscendingOrder);
    ShowAgain(view);
    double addMs = 0;
    double shownMs = 0;
    for (int update = 0; update < kUpdates; ++update) {
      start = TClock::now();
      ++rows.Count;
      table.RowsAppended(rows.Count - 1, 1);
      addMs += MillisecondsSince(start);
      ShowAgain(view);
      shownMs += MillisecondsSince(start);
    }
    std::printf("%s: %.3f ms, shown after %.3f ms (mean of %d, from %d rows) %s\n", kind,
                addMs / kUpdates, shownMs / kUpdates, kUpdates, rows.Count - kUpdates,
                bench::LoadMark().c_str());
  }
  return 0;
}
