// Where the window opens: the rule as a function of the frame and the
// screen's available area, and the window itself on a laptop's screen.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "Forms.h"
#include "MainForm.h"
#include "WindowFixture.h"

namespace {

TEST(WindowPlacement, MovesAFrameOnlyAsFarAsItMustToFit) {
  const QRect fullHd(0, 0, 1920, 1040);
  const struct {
    const char* name;
    QRect frame, available;
    QPoint expected;
  } cases[] = {
      {"fits: unchanged", {194, 122, 1259, 613}, fullHd, {194, 122}},
      {"fits exactly at the far corner", {661, 427, 1259, 613}, fullHd, {661, 427}},
      {"too far right: moved left", {194, 122, 1259, 613}, {0, 0, 1366, 728}, {107, 115}},
      {"1.5x on 1600 x 1000: wider than the area", {194, 122, 1259, 613}, {0, 0, 1067, 640}, {0, 27}},
      {"larger both ways: the area's top-left", {194, 122, 1259, 613}, {0, 32, 1024, 568}, {0, 32}},
      {"a panel on the left: moved right", {194, 122, 1259, 613}, {300, 0, 1620, 1080}, {300, 122}},
      {"a second screen's area", {194, 122, 1259, 613}, {1920, 0, 1280, 1024}, {1920, 122}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlaceOnScreen(c.frame, c.available), c.expected) << c.name;
}

// The window's frame, at (194, 122), runs past the right edge of a 1366 x
// 768 screen; it opens moved left just enough, its height unchanged. The
// offscreen platform's frame adds to the window: the client area keeps its
// designed size.
TEST(WindowPlacement, TheWindowOpensWhollyOnALaptopScreen) {
  std::vector<std::string> messages;
  const ShownWindow window(messages);
  ASSERT_TRUE(window.Exposed);
  const QRect available = Form1->screen()->availableGeometry();
  ASSERT_EQ(available, QRect(0, 0, 1366, 768));
  const QRect frame = Form1->frameGeometry();
  EXPECT_EQ(Form1->size(), QSize(1259, 613));
  EXPECT_EQ(frame.topLeft(), QPoint(1366 - frame.width(), 122));
  EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y();
  EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
