#include "app/log_lines.h"

#include <gtest/gtest.h>

namespace {

TEST(LogLines, EventsAreRecordsShownWithTheirTaskAndLevel) {
  app::TLogLines log;
  log.AddLine("***File loaded.");
  log.Add(app::EventLogRecord(1, 2, "Stream mapping:"));
  log.Add(app::EventLogRecord(-1, 1, "no task"));
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"***File loaded.", "#1.2: Stream mapping:", "#-1.1: no task"}));
  EXPECT_EQ(log.Records(1), (std::vector<app::TLogRecord>{{1, 2, "Stream mapping:"},
                                                          {-1, 1, "no task"}}));
  EXPECT_EQ(log.Count(), 3u);
}

// Past its limit the log drops its oldest lines and says so first; a
// reader that counts lines keeps its place across the drop.
TEST(LogLines, KeepsItsTextWithinTheLimitAndSaysWhatWasDropped) {
  // Each line of ten characters takes 12 bytes with its line break.
  app::TLogLines log(30);
  for (const char* text : {"line 0000", "line 0001", "line 0002", "line 0003"})
    log.AddLine(std::string(text) + "!");
  EXPECT_EQ(log.Count(), 4u);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "***2 earlier log lines (24 bytes) were dropped to keep the log "
                             "within 30 bytes.",
                             "line 0002!", "line 0003!"}));
  EXPECT_EQ(log.Records(0).size(), 2u);
  EXPECT_EQ(log.Records(3), (std::vector<app::TLogRecord>{{-1, -1, "line 0003!"}}));
  EXPECT_TRUE(log.Records(4).empty());
  // Reading on from where the last read ended: each line once.
  std::size_t next = 0;
  EXPECT_EQ(log.Records(0, &next).size(), 2u);
  EXPECT_EQ(next, 4u);
  log.AddLine("line 0004!");
  EXPECT_EQ(log.Records(next, &next), (std::vector<app::TLogRecord>{{-1, -1, "line 0004!"}}));
  EXPECT_EQ(next, 5u);
  EXPECT_EQ(app::kLogTextLimitBytes, 16u << 20);
}

} // namespace
