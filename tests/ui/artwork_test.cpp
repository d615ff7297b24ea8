/*
 * Checks the picture lookup behind the windows: every name they use is found in lower and upper
 * case, pictures come back at the requested device pixel ratio with a fixed logical size, and an
 * unknown name throws TMissingPicture.
 */
#include "tests/ui/ui_test_support.h"
#include "ui/artwork.h"

#include <gtest/gtest.h>

namespace {

TEST(Artwork, EveryPictureTheWindowsNameExistsInAnyCase) {
  // Each test makes the Qt application first, since pixmaps cannot be created without one.
  uitest::Application();
  const char* names[] = {"add",     "add1",    "remove",    "remove1",    "settings",  "settings1",
                         "update",  "update1", "min",       "min1",       "close",     "close1",
                         "start",   "start1",  "pause",     "pause1",     "stop",      "stop1",
                         "btnOK",   "btnOK1",  "btnCancel", "btnCancel1", "btnApply",  "btnApply1",
                         "SecN",    "SecN1",   "SMOK2",     "SMOK1",      "SMClose2",  "SMClose1",
                         "toolbar", "footbar", "splash",    "about",      "liveupdate"};
  for (const char* name : names) {
    EXPECT_TRUE(ui::HasPicture(name)) << name;
    // The upper-cased name must match as well, so lookup ignores case; the "ADD" size check below
    // relies on this.
    EXPECT_TRUE(ui::HasPicture(QString(name).toUpper())) << name;
  }
  EXPECT_FALSE(ui::HasPicture("nothing"));
  // The empty name counts as unknown, like any other missing name.
  EXPECT_FALSE(ui::HasPicture(""));
}

TEST(Artwork, PicturesAreDrawnAtTheDevicePixelRatio) {
  uitest::Application();
  EXPECT_EQ(ui::PictureSize("ADD"), QSize(66, 66));
  EXPECT_EQ(ui::PictureSize("toolbar"), QSize(800, 106));
  EXPECT_EQ(ui::PictureSize("splash"), QSize(452, 252));
  EXPECT_EQ(ui::PictureSize("about"), QSize(493, 350));
  for (const qreal ratio : {1.0, 2.0}) {
    const QPixmap picture = ui::Picture("start", ratio);
    // At ratio 2.0 the pixmap holds 130 by 132 pixels but still reports 65 by 66 logical size, so
    // it lays out like the 1.0 one.
    EXPECT_EQ(picture.size(), QSize(65, 66) * ratio);
    EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(65, 66));
    // Drawn, not empty: the middle of the glyph is opaque white.
    EXPECT_EQ(picture.toImage().pixelColor(picture.size().width() / 2, 26 * ratio).alpha(), 255);
  }
}

TEST(Artwork, AMissingPictureIsAnError) {
  uitest::Application();
  try {
    ui::Picture("nothing", 1.0);
    FAIL() << "no error";
  } catch (const ui::TMissingPicture& e) {
    EXPECT_STREQ(e.what(), "Picture resource 'nothing' not found");
  }
  // PictureSize fails the same way as Picture, so no size is ever given for a missing name.
  EXPECT_THROW(ui::PictureSize("nothing"), ui::TMissingPicture);
  EXPECT_FALSE(ui::ProgramIcon().isNull());
}

} // namespace
