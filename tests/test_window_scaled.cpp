// The window on a screen whose scale leaves less room than the client area
// needs (1600 x 900 at 1.5x, 1920 x 1080 at 2x: the screens in screens/ set
// a logical DPI above 96, as X11 does, so that Qt scales the window up): it
// opens within the available area, and every control can be scrolled into
// view at its designed place.
#include <gtest/gtest.h>

#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include "Forms.h"
#include "MainForm.h"
#include "WindowFixture.h"

namespace {

TEST(ScaledScreen, TheWindowFitsTheScreenAndScrollsToEveryControl) {
  std::vector<std::string> messages;
  const ShownWindow window(messages);
  ASSERT_TRUE(window.Exposed);
  const QRect available = Form1->screen()->availableGeometry();
  ASSERT_GT(Form1->screen()->devicePixelRatio(), 1.4) << "the screen is scaled";
  ASSERT_TRUE(available.width() < 1259 || available.height() < 613) << "the client area cannot fit";
  const QRect frame = Form1->frameGeometry();
  EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                         << frame.height();

  const auto* scroller = Form1->findChild<QScrollArea*>();
  ASSERT_NE(scroller, nullptr) << "nothing scrolls";
  EXPECT_EQ(Form1->Status->Label9->geometry(), QRect(16, 590, 1227, 17)) << "the status line keeps its place";
  // Each corner of each control, scrolled to, is in view; a control wider
  // than the view (the status line) is read by scrolling along it.
  auto* view = const_cast<QScrollArea*>(scroller);
  const QRect seen(view->viewport()->mapTo(Form1, QPoint(0, 0)), view->viewport()->size());
  int controls = 0;
  for (QObject* child : view->widget()->children()) {
    auto* control = qobject_cast<QWidget*>(child);
    if (!control || control->isWindow() || control->isHidden()) continue;
    ++controls;
    const QRect place = control->geometry();
    for (QPoint corner : {place.topLeft(), place.bottomRight()}) {
      view->ensureVisible(corner.x(), corner.y(), 1, 1);
      const QPoint shown = control->mapTo(Form1, corner - place.topLeft());
      EXPECT_TRUE(seen.contains(shown)) << control->metaObject()->className() << " at " << place.x() << ","
                                        << place.y() << ", corner " << corner.x() << "," << corner.y();
    }
  }
  EXPECT_GT(controls, 30) << "the window's controls lie in the scrolled area";
  EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
