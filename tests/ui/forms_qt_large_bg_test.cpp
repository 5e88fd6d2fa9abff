// The Linux window built with a background picture larger than the stored
// layout (tests/ui/large_bg/bg.jpg, 640 x 560): the window and the panel take
// the picture's size, and moves over the picture beyond the stored 464 x 525
// box are moves over bg.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>

#include "locate/game_locator.h"
#include "ui/forms_qt.h"

namespace veltrask::ui {
namespace {

TEST(LargerBackground, MovesBeyondTheStoredBoxResetTheButtons) {
  locate::LocatorSources sources;  // no place to look: Apply is not clicked here
  SkinWindow::Outlets outlets;
  outlets.show_message = [](const std::string&) {};
  outlets.end_program = [] {};
  SkinWindow window(sources, outlets);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.size(), QSize(640, 560));
  EXPECT_EQ(window.panel()->geometry(), QRect(0, 0, 640, 560));

  QWindow* handle = window.windowHandle();
  for (QPoint button : {QPoint(380, 490), QPoint(400, 10), QPoint(425, 10)}) {
    QTest::mouseMove(handle, button);
  }
  EXPECT_EQ(window.PictureShown(kMinimize), "minimize_on.jpg");
  EXPECT_EQ(window.PictureShown(kCloseb), "close_on.jpg");
  EXPECT_EQ(window.PictureShown(kApply), "apply_on.jpg");
  QTest::mouseMove(handle, QPoint(500, 300));
  EXPECT_EQ(window.PictureShown(kApply), "apply_def.jpg");
  EXPECT_EQ(window.PictureShown(kMinimize), "minimize_def.jpg");
  EXPECT_EQ(window.PictureShown(kCloseb), "close_def.jpg");
}

}  // namespace
}  // namespace veltrask::ui

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
