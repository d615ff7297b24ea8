#include "tests/ui/ui_test_support.h"
#include "ui/image_ex.h"
#include "ui/window_shape.h"

#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

void Mouse(QWidget& widget, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
  const QPointF global = widget.mapToGlobal(QPointF(local));
  QMouseEvent event(type, QPointF(local), global,
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

TEST(WindowShape, RoundedOutlineFollowsTheWindowSize) {
  uitest::Application();
  QWidget window;
  window.resize(800, 548);
  ui::MakeRounded(window, 2, 20, 20);
  window.show(); // a hidden window hears of its new size only when shown
  const struct {
    QSize size;
    QPoint inside;
    QPoint outside;
  } cases[] = {{{800, 548}, {10, 10}, {0, 0}},
               {{800, 548}, {400, 547}, {799, 0}},
               {{300, 200}, {150, 199}, {299, 0}}};
  for (const auto& c : cases) {
    window.resize(c.size);
    const QRegion mask = window.mask();
    EXPECT_TRUE(mask.contains(c.inside)) << c.size.width();
    EXPECT_FALSE(mask.contains(c.outside)) << c.size.width();
    // The outline is two pixels larger than the window, so its straight
    // edges lie outside it: the whole middle of every side is shown.
    EXPECT_TRUE(mask.contains(QPoint(c.size.width() / 2, 0)));
    EXPECT_TRUE(mask.contains(QPoint(c.size.width() - 1, c.size.height() / 2)));
  }
}

TEST(WindowShape, APictureDragsItsWindowAndAClickStaysAClick) {
  uitest::Application();
  QWidget window;
  window.setGeometry(100, 100, 400, 300);
  ui::TImageEx picture("Image1", &window);
  picture.SetButtonImage("about");
  new ui::TWindowDragger(picture);
  window.show();
  QSignalSpy clicked(&picture, &ui::TImageEx::clicked);

  // Pressed and released without moving: a click, and the window stays.
  const QPoint start = window.pos();
  Mouse(picture, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
  Mouse(picture, QEvent::MouseButtonRelease, {50, 50}, Qt::NoButton);
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(window.pos(), start);

  // Pressed and moved: the window follows (here the offscreen window system
  // has no move of its own) and the release is no click.
  Mouse(picture, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
  Mouse(picture, QEvent::MouseMove, {90, 70}, Qt::LeftButton);
  EXPECT_EQ(window.pos(), start + QPoint(40, 20));
  Mouse(picture, QEvent::MouseButtonRelease, {90, 70}, Qt::NoButton);
  EXPECT_EQ(clicked.count(), 1);
}

} // namespace
