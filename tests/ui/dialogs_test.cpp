/*
 * Checks two dialog text conversions: a pipe-separated open-dialog filter into Qt name filters,
 * and carriage returns into newlines.
 */
#include "ui/dialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(Dialogs, TheOpenDialogsFilterBecomesNameFilters) {
  const QStringList filters =
      ui::NameFilters("Video Files|*.AVI;*.ASF|Audio Files|*.MP3|All Files(*.*)|*.*");
  EXPECT_EQ(filters,
            (QStringList{"Video Files (*.AVI *.ASF)", "Audio Files (*.MP3)", "All Files (*.*)"}));
  EXPECT_TRUE(ui::NameFilters("").isEmpty());
}

TEST(Dialogs, CarriageReturnsBreakLines) {
  // Both a CR LF pair and a lone CR become one newline.
  EXPECT_EQ(ui::WithLineBreaks("Congratulations!\r\nPlease check.\rWould you?"),
            "Congratulations!\nPlease check.\nWould you?");
}

} // namespace
