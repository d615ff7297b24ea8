// kvconvert with a batch of many files: each file's end is told once, and
// files of one name from many folders each get an output of their own
// beside the files that were in the output folder.
#include "tests/cli/kvconvert_fixture.h"
#include "tests/support/test_support.h"

#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;
using kvtest::JsonEvents;
using kvtest::KvConvert;

TEST_F(KvConvert, ManyFilesOfOneNameEachEndOnceWithAnOutputOfTheirOwn) {
  const std::string clip = Clip("clip.mp4", "mp4", 0.2);
  fs::create_directories(OutDir);
  // Names of the row taken before the batch: they keep their bytes.
  const std::vector<std::string> present = {"clip(new).avi", "clip(new3).avi"};
  for (const std::string& name : present)
    testsupport::WriteTextFile(OutDir + "/" + name, "earlier " + name);
  constexpr int kFiles = 48;
  std::string list;
  for (int i = 0; i < kFiles; ++i) {
    const std::string folder = Dir.File("in/" + std::to_string(i));
    fs::create_directories(folder);
    fs::create_hard_link(clip, folder + "/clip.mp4");
    list += folder + "/clip.mp4\n";
  }
  testsupport::WriteTextFile(Dir.File("list.txt"), list);
  ASSERT_EQ(Run({"--json", "-f", "avi", "-j", "2", "-o", OutDir, "--from-file",
                 Dir.File("list.txt")}),
            0)
      << Err;

  std::map<int, int> endsByFile;
  std::set<std::string> outputs;
  QJsonObject batchEnd;
  for (const QJsonObject& event : JsonEvents(Out)) {
    const QString name = event.value("event").toString();
    if (name == "batch_end")
      batchEnd = event;
    if (name != "finished" && name != "failed" && name != "stopped")
      continue;
    ++endsByFile[event.value("index").toInt(-1)];
    EXPECT_EQ(name, "finished") << event.value("input").toString().toStdString();
    const std::string output = event.value("output").toString().toStdString();
    outputs.insert(output);
    ASSERT_TRUE(fs::is_regular_file(output)) << output;
    EXPECT_EQ(static_cast<qint64>(fs::file_size(output)), event.value("size_bytes").toInteger())
        << output;
  }
  ASSERT_EQ(endsByFile.size(), static_cast<std::size_t>(kFiles)) << Out;
  for (const auto& [index, ends] : endsByFile) {
    EXPECT_GE(index, 0);
    EXPECT_LT(index, kFiles);
    EXPECT_EQ(ends, 1) << "file " << index;
  }
  EXPECT_EQ(outputs.size(), static_cast<std::size_t>(kFiles));
  for (const std::string& name : present) {
    EXPECT_FALSE(outputs.contains(OutDir + "/" + name)) << name;
    EXPECT_EQ(testsupport::ReadWholeFile(OutDir + "/" + name), "earlier " + name);
  }
  EXPECT_EQ(batchEnd.value("converted").toInt(), kFiles) << Out;
  ExpectDecodes(*outputs.rbegin());
}

} // namespace
