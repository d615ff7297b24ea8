// Adding a batch off the main thread: the files are probed on worker
// threads, their rows come in the order given while the main thread's loop
// runs, a Cancel keeps what was added, and the list cannot be run or
// changed meanwhile.
#include "tests/app/main_window_fixture.h"

#include <filesystem>

namespace apptest {
namespace {

namespace fs = std::filesystem;

class AddingFiles : public MainWindowFixture {
protected:
  // `count` names of one clip (hard links), "clip0.avi" and on.
  std::vector<std::string> Links(int count) {
    const std::string clip = Clip("source.avi");
    fs::create_directories(Dir.File("in"));
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
      files.push_back(Dir.File("in/clip" + std::to_string(i) + ".avi"));
      fs::create_hard_link(clip, files.back());
    }
    return files;
  }
  static std::vector<std::string> NamesOf(const std::vector<std::string>& files) {
    std::vector<std::string> names;
    for (const std::string& file : files)
      names.push_back(fs::path(file).filename().string());
    return names;
  }
};

// More files than the workers may probe ahead of the main thread, with
// files that fail at once among them: the rows still come in the given
// order, in several turns while the adding goes on, and the refused files
// are reported in their place.
TEST_F(AddingFiles, RowsArriveInTheGivenOrderWhileTheFilesAreProbed) {
  std::vector<std::string> files = Links(24);
  const std::string broken = Dir.File("in/broken.avi");
  testsupport::WriteTextFile(broken, "not a video");
  const std::string empty = Dir.File("in/empty.avi");
  testsupport::WriteTextFile(empty, "");
  files.insert(files.begin() + 3, broken);
  files.insert(files.begin() + 17, empty);
  View.Files = files;
  Model.AddFiles();
  EXPECT_TRUE(Model.Adding());
  EXPECT_FALSE(Model.CanChangeList());
  EXPECT_FALSE(Model.CanStart());
  ASSERT_TRUE(FinishAdding());

  std::vector<std::string> added = files;
  std::erase(added, broken);
  std::erase(added, empty);
  EXPECT_EQ(Captions(), NamesOf(added));
  ASSERT_GT(View.Appended.size(), 1u) << "every row came in one turn";
  EXPECT_TRUE(View.Appended.front().WhileAdding);
  int next = 0;
  for (const auto& turn : View.Appended) {
    EXPECT_EQ(turn.First, next);
    next += turn.Count;
  }
  EXPECT_EQ(next, static_cast<int>(added.size()));
  EXPECT_EQ(Model.REDAR().TaskCount(), static_cast<int>(added.size()));
  const std::vector<app::TRejectedFile> rejected = Model.RejectedFiles();
  ASSERT_EQ(rejected.size(), 2u);
  EXPECT_EQ(rejected[0].FileName, broken);
  EXPECT_EQ(rejected[1].FileName, empty);
  EXPECT_EQ(View.Progress.back(), (app::TAddingProgress{26, 26}));
  EXPECT_FALSE(Model.Adding());
  EXPECT_TRUE(Model.CanStart());
}

// A Cancel after the first rows: the rows made so far stay, with their
// tasks, no further row comes, and the list can be changed and run again.
TEST_F(AddingFiles, CancelStopsAddingAndKeepsWhatWasAdded) {
  const std::vector<std::string> files = Links(40);
  View.Files = files;
  Model.AddFiles();
  ASSERT_TRUE(Loop.RunUntil([this] { return Model.RowCount() > 0; }, kHungRun));
  Model.CancelAdding();
  EXPECT_FALSE(Model.Adding());
  const int kept = Model.RowCount();
  ASSERT_LT(kept, static_cast<int>(files.size()));
  Loop.RunUntilIdle(kHungRun);
  EXPECT_EQ(Model.RowCount(), kept);
  EXPECT_EQ(Model.REDAR().TaskCount(), kept);
  EXPECT_EQ(Captions(), NamesOf({files.begin(), files.begin() + kept}));
  EXPECT_TRUE(Model.RejectedFiles().empty());
  EXPECT_TRUE(Model.CanChangeList());

  Model.Start();
  EXPECT_TRUE(RunToEnd());
  for (int i = 0; i < kept; ++i)
    EXPECT_EQ(Model.TaskStatus(i).State, app::TTaskState::tsFinished) << i;
}

} // namespace
} // namespace apptest
