#include "app/log_lines.h"

#include <gtest/gtest.h>

namespace {

// The converter's lines are taken apart again by views that show their
// parts (machine-readable progress); the job list's own lines are not.
TEST(EventLogLine, IsMadeAndTakenApartAgain) {
  EXPECT_EQ(app::EventLogLine(1, 2, "Stream mapping:"), "#1.2: Stream mapping:");
  const struct {
    const char* Line;
    std::optional<app::TEventLogParts> Parts;
  } cases[] = {
      {"#1.2: Stream mapping:", app::TEventLogParts{1, 2, "Stream mapping:"}},
      {"#-1.1: no task", app::TEventLogParts{-1, 1, "no task"}},
      {"#0.2:   Stream #0.0 -> #0.0", app::TEventLogParts{0, 2, "  Stream #0.0 -> #0.0"}},
      {"#3.4: ", app::TEventLogParts{3, 4, ""}},
      {"***File loaded.", std::nullopt},
      {"", std::nullopt},
      {"#x.2: text", std::nullopt},
      {"#1.2:text", std::nullopt},
      {"#1: text", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::SplitEventLogLine(c.Line), c.Parts) << c.Line;
}

} // namespace
