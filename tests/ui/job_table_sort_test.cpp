// The job table sorted by a column: by the value behind each text, ties in
// the list's order, the list itself untouched; the order kept as rows come
// and change, without reading the whole list again for one row; and what
// the view tells about a row reaches that row wherever it is shown.
#include "tests/ui/counting_job_rows.h"
#include "tests/ui/ui_test_support.h"
#include "ui/job_table_model.h"
#include "ui/job_table_sort.h"

#include <QItemSelectionModel>
#include <QSignalSpy>

#include <memory>
#include <vector>

namespace {

using uitest::TCountingRows;

class JobTableSortTest : public ::testing::Test {
protected:
  void SetUp() override { uitest::Application(); }
  // The table and its sorted view over `Rows` as they are now.
  void Show() {
    Table = std::make_unique<ui::TJobTableModel>(nullptr);
    Table->Attach(Rows);
    Table->Reset();
    Sort = std::make_unique<ui::TJobTableSort>(*Table, nullptr);
  }
  std::vector<int> Shown() const {
    std::vector<int> rows;
    for (int row = 0; row < Sort->rowCount(); ++row)
      rows.push_back(Sort->SourceRow(row));
    return rows;
  }
  QString Cell(int viewRow, int column, int role = Qt::DisplayRole) const {
    return Sort->data(Sort->index(viewRow, column), role).toString();
  }
  // Task `row` reports `percent`, as a worker's report reaches the table.
  void Report(int row, int percent) {
    app::TTaskStatus& task = Rows.Statuses[row];
    task.State = app::TTaskState::tsRunning;
    task.Reported = true;
    task.Percent = percent;
    Table->RowChanged(row);
    Table->FlushNow();
  }

  TCountingRows Rows;
  std::unique_ptr<ui::TJobTableModel> Table;
  std::unique_ptr<ui::TJobTableSort> Sort;
};

app::JobRow Job(const char* input, int64_t durationUs, int64_t sizeBytes, const char* output) {
  return {std::string("/in/") + input, durationUs, sizeBytes, std::string("/out/") + output, true};
}

app::TTaskStatus Task(app::TTaskState state, int percent, int fps, int convertedMs,
                      int64_t writtenBytes, converter::TTaskEnd end) {
  app::TTaskStatus task;
  task.State = state;
  task.Reported = percent >= 0;
  task.Percent = percent;
  task.FPS = fps;
  task.Progress.ConvertedMs = convertedMs;
  task.Progress.WrittenBytes = writtenBytes;
  if (state != app::TTaskState::tsWaiting && state != app::TTaskState::tsRunning)
    task.Outcome = converter::TTaskOutcome{0, end, "broken", "", 0};
  return task;
}

// Five rows whose texts would sort otherwise than their values: "4sec."
// after "100sec.", "    0.18 MB" after "  100.00 MB", "Clip10" before
// "clip2", "Converted" before "Queued".
TEST_F(JobTableSortTest, EachColumnSortsByItsValueAndTiesKeepTheListOrder) {
  using State = app::TTaskState;
  using End = converter::TTaskEnd;
  Rows.Count = 5;
  Rows.Rows = {{0, Job("Clip10.mp4", 60000000, 1258291, "b(new).avi")},
               {1, Job("clip2.mp4", 4000000, 188743, "B10(new).avi")},
               {2, Job("a clip.mp4", -1, 12582912, "b2(new).avi")},
               {3, Job("CLIP2.mp4", 4000000, 188743, "b2(new).avi")},
               {4, Job("b.mp4", 100000000, 104857600, "a(new).avi")}};
  Rows.Statuses = {{0, Task(State::tsWaiting, -1, 0, 0, 0, End::teNotStarted)},
                   {1, Task(State::tsRunning, 57, 30, 4000, 2097152, End::teNotStarted)},
                   {2, Task(State::tsFinished, 100, 25, 60000, 12582912, End::teConverted)},
                   {3, Task(State::tsFailed, 9, 30, 500, 1000, End::teFailed)},
                   {4, Task(State::tsStopped, 40, 12, 10000, 300000, End::teStopped)}};
  Show();
  const struct {
    int Column;
    std::vector<int> Ascending, Descending;
  } cases[] = {
      {ui::kInputColumn, {2, 4, 1, 3, 0}, {0, 1, 3, 4, 2}},
      {1, {2, 1, 3, 0, 4}, {4, 0, 1, 3, 2}}, // "unknown" first
      {2, {1, 3, 0, 2, 4}, {4, 2, 0, 1, 3}},
      {ui::kOutputColumn, {4, 0, 2, 3, 1}, {1, 2, 3, 0, 4}},
      {4, {0, 3, 4, 1, 2}, {2, 1, 4, 3, 0}}, // no progress yet first
      {5, {0, 4, 2, 1, 3}, {1, 3, 2, 4, 0}},
      {6, {0, 3, 1, 4, 2}, {2, 4, 1, 3, 0}},
      {7, {0, 3, 4, 1, 2}, {2, 1, 4, 3, 0}},
      {ui::kStatusColumn, {0, 1, 2, 4, 3}, {3, 4, 2, 1, 0}}, // queued, converting, ...
  };
  for (const auto& c : cases) {
    Sort->sort(c.Column, Qt::AscendingOrder);
    EXPECT_EQ(Shown(), c.Ascending) << "column " << c.Column;
    Sort->sort(c.Column, Qt::DescendingOrder);
    EXPECT_EQ(Shown(), c.Descending) << "column " << c.Column;
  }
  // Each row shows its own task's texts where it stands.
  EXPECT_EQ(Cell(0, ui::kStatusColumn), "Failed: broken");
  EXPECT_EQ(Cell(0, ui::kInputColumn, Qt::ToolTipRole), "/in/CLIP2.mp4");
  EXPECT_EQ(Cell(0, 4), "9%");
  // Back in the list's order; the list itself never moved.
  Sort->sort(-1, Qt::AscendingOrder);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Rows.Row(0).InputFileName, "/in/Clip10.mp4");
}

// The Sort By menu's choices: a column keeps the direction chosen, the
// list's own order has none (it drops Descending, and Descending alone
// leaves it as it is).
TEST_F(JobTableSortTest, MenuChoicesKeepTheDirectionAndTheListOrderHasNone) {
  Rows.Count = 3;
  Rows.Rows = {{0, Job("b.mp4", 2000000, 300, "z.avi")},
               {1, Job("c.mp4", 3000000, 100, "y.avi")},
               {2, Job("a.mp4", 1000000, 200, "x.avi")}};
  Show();
  Sort->SetDescending(true);
  EXPECT_FALSE(Sort->CanReverse());
  EXPECT_EQ(Sort->SortOrder(), Qt::AscendingOrder);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2}));
  Sort->SortBy(ui::kInputColumn);
  EXPECT_EQ(Shown(), (std::vector<int>{2, 0, 1}));
  Sort->SetDescending(true);
  EXPECT_EQ(Shown(), (std::vector<int>{1, 0, 2}));
  Sort->SortBy(2);
  EXPECT_EQ(Sort->SortOrder(), Qt::DescendingOrder);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 2, 1}));
  Sort->SortBy(-1);
  EXPECT_EQ(Sort->SortOrder(), Qt::AscendingOrder);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2}));
  Sort->SortBy(2);
  EXPECT_EQ(Shown(), (std::vector<int>{1, 2, 0}));
}

// A sort reads each of the 10,000 rows once, and a task's figures only for
// a column of the run; afterwards a request reads only the row it shows.
TEST_F(JobTableSortTest, SortingTenThousandRowsReadsEachOnceAndKeepsNone) {
  Show();
  Rows.ForgetReads();
  Sort->sort(ui::kInputColumn, Qt::AscendingOrder);
  ASSERT_EQ(Rows.RowReads.size(), 10000u);
  EXPECT_EQ(Rows.RowsRead(), 10000);
  EXPECT_TRUE(Rows.StatusReads.empty());
  // Names in the order people read them: clip2 before clip10.
  EXPECT_EQ(Cell(2, ui::kInputColumn), "clip2.mp4");
  EXPECT_EQ(Cell(10, ui::kInputColumn), "clip10.mp4");

  Sort->sort(4, Qt::DescendingOrder); // the one converting file first
  EXPECT_EQ(Sort->SourceRow(0), 5000);
  Rows.ForgetReads();
  EXPECT_EQ(Cell(0, 4), "57%");
  EXPECT_EQ(Rows.RowReads, (std::map<int, int>{{5000, 1}}));
}

// A file that arrives in a sorted list takes its place among the others,
// found by reading a few of them, not the whole list.
TEST_F(JobTableSortTest, RowsArrivingWhileSortedLandInTheirPlaces) {
  Rows.Count = 9999;
  Show();
  Sort->sort(1, Qt::DescendingOrder); // the longest first: row 9998, 9997, ...
  Rows.Count = 10000;
  Rows.Rows[9999] = Job("late.mp4", int64_t{4500} * 1000000 + 1, 100, "late.avi");
  Rows.ForgetReads();
  QSignalSpy inserted(Sort.get(), &QAbstractItemModel::rowsInserted);
  Table->RowsAppended(9999, 1);
  EXPECT_LT(Rows.RowsRead(), 40);
  EXPECT_EQ(inserted.size(), 1);
  ASSERT_EQ(Sort->rowCount(), 10000);
  // After the 5498 rows longer than 4500 s, before the one of 4500 s.
  EXPECT_EQ(Sort->SourceRow(5497), 4501);
  EXPECT_EQ(Sort->SourceRow(5498), 9999);
  EXPECT_EQ(Sort->SourceRow(5499), 4500);
  EXPECT_EQ(Cell(5498, ui::kInputColumn), "late.mp4");

  // Many at once: sorted again as a whole.
  Rows.Count = 10500;
  Table->RowsAppended(10000, 500);
  ASSERT_EQ(Sort->rowCount(), 10500);
  EXPECT_EQ(Sort->SourceRow(0), 10499);
  EXPECT_EQ(Sort->SourceRow(10499), 0);
}

// A report moves its row to where its new figure belongs: the view is told
// of that one row, the selected row stays selected wherever it goes, and a
// report that leaves the order as it was moves nothing.
TEST_F(JobTableSortTest, ARowWhoseProgressChangesMovesToItsPlaceAndIsUpdatedThere) {
  Rows.Count = 1000;
  Show();
  Sort->sort(4, Qt::DescendingOrder); // the furthest first, then the list's order
  ASSERT_EQ(Sort->SourceRow(0), 0);
  QItemSelectionModel selection(Sort.get());
  selection.select(Sort->index(Sort->SourceRow(700), 0),
                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QSignalSpy changed(Sort.get(), &QAbstractItemModel::dataChanged);
  QSignalSpy moved(Sort.get(), &QAbstractItemModel::layoutChanged);

  Rows.ForgetReads();
  Report(700, 20);
  EXPECT_LT(Rows.RowsRead(), 40);
  EXPECT_EQ(Sort->SourceRow(0), 700);
  EXPECT_EQ(Cell(0, 4), "20%");
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 0);
  ASSERT_EQ(selection.selectedRows().size(), 1);
  EXPECT_EQ(selection.selectedRows()[0].row(), 0);

  Report(3, 10); // below 20%, above the rest: second
  EXPECT_EQ(Shown()[1], 3);
  moved.clear();
  changed.clear();
  Report(700, 30); // still the first
  EXPECT_TRUE(moved.isEmpty());
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
  EXPECT_EQ(Cell(0, 4), "30%");

  // Every row changed at once (a new run clears the figures): sorted again
  // as a whole, the selected row still selected.
  changed.clear();
  for (int row = 0; row < Rows.Count; ++row) {
    Rows.Statuses[row].Percent = row % 100;
    Table->RowChanged(row);
  }
  Table->FlushNow();
  EXPECT_EQ(changed.size(), 1);
  const std::vector<int> shown = Shown();
  EXPECT_EQ((std::vector<int>(shown.begin(), shown.begin() + 3)), (std::vector<int>{99, 199, 299}));
  ASSERT_EQ(selection.selectedRows().size(), 1);
  EXPECT_EQ(Sort->SourceRow(selection.selectedRows()[0].row()), 700);
}

// A check mark set on a sorted row marks that row's file.
TEST_F(JobTableSortTest, ACheckMarkSetOnASortedRowMarksItsFile) {
  Rows.Count = 3;
  Show();
  Sort->sort(1, Qt::DescendingOrder); // rows 2, 1, 0
  ASSERT_TRUE(Sort->setData(Sort->index(0, ui::kInputColumn), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(Rows.Rows.at(2).Checked);
  EXPECT_FALSE(Rows.Rows.contains(0));
  EXPECT_EQ(Sort->data(Sort->index(0, ui::kInputColumn), Qt::CheckStateRole).toInt(), Qt::Checked);
}

} // namespace
