// The desktop's job table over 10,000 rows: what showing the list, a
// screenful of rows and a scroll through every row cost. The rows come from
// a source that makes each on request, as the main window's model does, so
// the figures are the table's own work plus one row's copy per request.
#include "bench/process_cost.h"
#include "ui/job_table_model.h"

#include <QApplication>

#include <chrono>
#include <cstdio>

namespace {

using TClock = std::chrono::steady_clock;
constexpr int kRows = 10000;
constexpr int kScreenRows = 25;

class TBenchRows final : public app::TJobRows {
public:
  int RowCount() const override { return kRows; }
  app::JobRow Row(int index) const override {
    app::JobRow row;
    row.InputFileName = "/home/user/Videos/holiday " + std::to_string(index) + ".mp4";
    row.InputDurationUs = 60000000;
    row.InputSizeBytes = 52428800;
    row.OutputFileName = "/home/user/Videos/holiday " + std::to_string(index) + "(new).avi";
    return row;
  }
  app::TTaskStatus TaskStatus(int index) const override {
    app::TTaskStatus status;
    if (index % 3 == 0) {
      status.State = app::TTaskState::tsRunning;
      status.Reported = true;
      status.Percent = 40;
      status.FPS = 120;
      status.Progress.ConvertedMs = 24000;
      status.Progress.WrittenBytes = 10485760;
    }
    return status;
  }
  app::TRunState RunState() const override { return app::TRunState::rsRunning; }
  void SetRowChecked(int, bool) override {}
};

// Every role a list view asks of a cell it paints.
void PaintRows(const ui::TJobTableModel& table, int first, int count) {
  for (int row = first; row < first + count; ++row) {
    for (int column = 0; column < ui::kJobColumnCount; ++column) {
      const QModelIndex cell = table.index(row, column);
      for (const int role : {Qt::DisplayRole, Qt::DecorationRole, Qt::CheckStateRole,
                             Qt::TextAlignmentRole}) {
        (void)table.data(cell, role);
      }
    }
  }
}

double MillisecondsSince(TClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  TBenchRows rows;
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
  return 0;
}
