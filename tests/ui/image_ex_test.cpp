/*
 * Drives a TImageEx button with synthetic events: entering and leaving swap between its two
 * picture names, a missing picture is reported through the application error handler, and only
 * some mouse buttons and keys count as clicks.
 */
#include "tests/ui/ui_test_support.h"
#include "ui/error_dialog.h"
#include "ui/image_ex.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void Enter(QWidget& widget) {
  // Sent straight to the widget, so no real pointer or shown window is needed.
  QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&widget, &event);
}

void Leave(QWidget& widget) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(&widget, &event);
}

TEST(ImageEx, SwapsItsPictureWhenThePointerEntersAndLeaves) {
  uitest::Application();
  QWidget window;
  ui::TImageEx button("btnOK", &window);
  button.SetHoverImages("btnOK", "btnOK1");
  // Before any enter the button shows the second, normal-state name and takes that picture's 75 by
  // 25 size.
  EXPECT_EQ(button.ImageName(), "btnOK1");
  EXPECT_EQ(button.size(), QSize(75, 25));
  QSignalSpy entered(&button, &ui::TImageEx::mouseEntered);
  QSignalSpy left(&button, &ui::TImageEx::mouseLeft);
  Enter(button);
  EXPECT_EQ(button.ImageName(), "btnOK");
  Leave(button);
  EXPECT_EQ(button.ImageName(), "btnOK1");
  EXPECT_EQ(entered.count(), 1);
  EXPECT_EQ(left.count(), 1);
}

TEST(ImageEx, AMissingHoverPictureIsShownAsAnErrorAndTheOldPictureStays) {
  uitest::Application();
  std::vector<std::string> errors;
  // Collects each error's text; the handler is cleared before the checks so it does not outlive
  // the captured vector.
  ui::SetApplicationErrorHandler([&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      errors.push_back(e.what());
    }
  });
  QWidget window;
  ui::TImageEx button("btnAdd", &window);
  button.SetHoverImages("add9", "add");
  Enter(button);
  ui::SetApplicationErrorHandler({});
  EXPECT_EQ(errors, std::vector<std::string>{"Picture resource 'add9' not found"});
  // The failed swap keeps the normal picture.
  EXPECT_EQ(button.ImageName(), "add");
}

TEST(ImageEx, ClicksWithTheMouseAndTheKeyboard) {
  uitest::Application();
  QWidget window;
  ui::TImageEx button("btnStart", &window);
  button.SetHoverImages("start1", "start");
  button.SetHint("Start");
  QSignalSpy clicked(&button, &ui::TImageEx::clicked);
  QTest::mouseClick(&button, Qt::LeftButton);
  QTest::mouseClick(&button, Qt::RightButton);
  QTest::keyClick(&button, Qt::Key_Space);
  QTest::keyClick(&button, Qt::Key_Return);
  QTest::keyClick(&button, Qt::Key_A);
  // Three of five: the left click, Space and Return; the right click and A are ignored.
  EXPECT_EQ(clicked.count(), 3);
  EXPECT_EQ(button.accessibleName(), "Start");
  EXPECT_EQ(button.toolTip(), "Start");
}

} // namespace
