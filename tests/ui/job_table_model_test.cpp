// The job table over a list of 10,000 files: it keeps no copy of the rows,
// a request reads only the row it is about, and a changed row is told to
// the view alone. The rows come from a source that counts what is read.
#include "tests/ui/counting_job_rows.h"
#include "tests/ui/ui_test_support.h"
#include "ui/artwork.h"
#include "ui/job_table_model.h"

#include <QSignalSpy>

#include <memory>

namespace {

constexpr int kRows = 10000;

using uitest::TCountingRows;

class JobTableModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    uitest::Application();
    Table = std::make_unique<ui::TJobTableModel>(nullptr);
    Table->Attach(Rows);
    Table->Reset();
  }

  TCountingRows Rows;
  std::unique_ptr<ui::TJobTableModel> Table; // made once the application is there
};

TEST_F(JobTableModelTest, ShowingTheListReadsNoRow) {
  EXPECT_EQ(Table->rowCount(), kRows);
  EXPECT_TRUE(Rows.RowReads.empty());
  EXPECT_TRUE(Rows.StatusReads.empty());
}

TEST_F(JobTableModelTest, ARequestReadsOnlyItsRow) {
  const struct {
    int Column;
    int Role;
    QVariant Expected;
  } cases[] = {
      {ui::kInputColumn, Qt::DisplayRole, "clip5000.mp4"},
      {ui::kInputColumn, Qt::ToolTipRole, "/in/clip5000.mp4"},
      {1, Qt::DisplayRole, "5000sec."},
      {ui::kOutputColumn, Qt::DisplayRole, "clip5000(new).avi"},
      {4, Qt::DisplayRole, "57%"},
      {ui::kStatusColumn, Qt::DisplayRole, "Converting"},
  };
  for (const auto& c : cases) {
    Rows.RowReads.clear();
    Rows.StatusReads.clear();
    EXPECT_EQ(Table->data(Table->index(5000, c.Column), c.Role), c.Expected) << c.Column;
    EXPECT_EQ(Rows.RowsRead(), Rows.RowReads[5000]) << c.Column;
    EXPECT_EQ(Rows.RowReads.size(), 1u) << c.Column;
    EXPECT_LE(Rows.StatusReads.size(), 1u) << c.Column;
    EXPECT_FALSE(Rows.StatusReads.size() == 1 && !Rows.StatusReads.contains(5000)) << c.Column;
  }
}

// Neighbouring rows changed together are told in one notice.
TEST_F(JobTableModelTest, AChangedRowIsToldAlone) {
  QSignalSpy changed(Table.get(), &QAbstractItemModel::dataChanged);
  for (const int row : {7000, 7000, 14, 12, 13}) {
    Table->RowChanged(row);
  }
  Table->FlushNow();
  ASSERT_EQ(changed.size(), 2);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 12);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 14);
  EXPECT_EQ(changed[1][0].toModelIndex().row(), 7000);
  EXPECT_EQ(changed[1][1].toModelIndex().row(), 7000);
  EXPECT_TRUE(Rows.RowReads.empty()); // the view reads what it shows, when it paints
}

// The icon beside a file's name is its state's, whatever came before: a
// file a stop ended, or kept from its turn, no longer looks as if it were
// converting.
TEST_F(JobTableModelTest, EachRowShowsTheIconOfItsState) {
  using converter::TTaskEnd;
  const struct {
    app::TTaskState State;
    TTaskEnd End;
    const char* Picture; // none: no icon
  } cases[] = {
      {app::TTaskState::tsWaiting, TTaskEnd::teNotStarted, nullptr},
      {app::TTaskState::tsRunning, TTaskEnd::teNotStarted, "converting"},
      {app::TTaskState::tsFinished, TTaskEnd::teConverted, "stateconverted"},
      {app::TTaskState::tsStopped, TTaskEnd::teStopped, "statestopped"},
      {app::TTaskState::tsFailed, TTaskEnd::teFailed, "statefailed"},
      {app::TTaskState::tsNotStarted, TTaskEnd::teNotStarted, nullptr},
  };
  for (const auto& c : cases) {
    app::TTaskStatus status;
    status.State = c.State;
    status.Reported = true; // a report came before it ended
    status.Percent = 40;
    if (c.State != app::TTaskState::tsWaiting && c.State != app::TTaskState::tsRunning) {
      status.Outcome = converter::TTaskOutcome{1, c.End, "", "", 0};
    }
    Rows.Statuses[1] = status;
    const QVariant icon = Table->data(Table->index(1, ui::kInputColumn), Qt::DecorationRole);
    if (c.Picture == nullptr) {
      EXPECT_FALSE(icon.isValid()) << static_cast<int>(c.State);
      continue;
    }
    const QImage expected = QIcon(ui::Picture(c.Picture, 1.0)).pixmap(16).toImage();
    EXPECT_EQ(icon.value<QIcon>().pixmap(16).toImage(), expected) << c.Picture;
  }
}

} // namespace
