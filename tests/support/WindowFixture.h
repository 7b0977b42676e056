// The real window for the widget tests: created and shown for each test,
// destroyed after it, with the messages that would open an error box
// written down instead; the work pictures' and areas' pixels as words; the
// event loop run until something holds, with a deadline.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>

#include <chrono>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Forms.h"
#include "MainForm.h"

using Words = std::vector<std::uint32_t>;

// Every pixel of the rows, top row first, without the top byte.
inline Words Shown(const PixelRows& rows) {
  Words words;
  for (int y = 0; y < rows.Height; ++y)
    for (int x = 0; x < rows.Width; ++x) words.push_back(rows.Row(y)[x] & 0xFFFFFF);
  return words;
}
inline Words Shown(const TPaintBox* box) { return Shown(box->Rows()); }
inline Words Shown(const TBitmap* picture) { return Shown(picture->Rows()); }

// Runs the event loop until `done` holds; a test whose event never comes
// fails at the deadline instead of hanging.
template <class Condition>
void ProcessEventsUntil(Condition done, std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ADD_FAILURE() << "the event loop did not bring what the test waited for";
      return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                    static_cast<int>(std::min<long long>(left.count(), 100)));
  }
}

// Form1, made and shown as the program makes it, for as long as one lives.
class ShownWindow {
public:
  explicit ShownWindow(std::vector<std::string>& messages) {
    Application->OnException = [&messages](const std::exception& e) { messages.push_back(e.what()); };
    Application->CreateForm(Form1);
    Form1->show();
    Exposed = QTest::qWaitForWindowExposed(Form1);
  }
  ~ShownWindow() {
    Application->DestroyForms();
    Application->OnException = nullptr;
  }
  ShownWindow(const ShownWindow&) = delete;
  ShownWindow& operator=(const ShownWindow&) = delete;

  bool Exposed = false;
};

// A fresh window for every test of a fixture.
class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    Window.emplace(Messages);
    ASSERT_TRUE(Window->Exposed);
  }
  void TearDown() override { Window.reset(); }

  std::vector<std::string> Messages;

private:
  std::optional<ShownWindow> Window;
};

// A check box added to the window: at its place with its text, off at
// start, shown, wide enough for its text, and clear of every other control.
inline void ExpectAddedCheckBox(QCheckBox* box, const QRect& bounds, const QString& text) {
  SCOPED_TRACE(text.toStdString());
  EXPECT_EQ(box->geometry(), bounds);
  EXPECT_EQ(box->text(), text);
  EXPECT_FALSE(box->isChecked());
  EXPECT_TRUE(box->isVisible());
  EXPECT_LE(box->sizeHint().width(), bounds.width()) << "hint " << box->sizeHint().width();
  for (QWidget* other : box->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (other != box && other->isVisible()) {
      EXPECT_FALSE(other->geometry().intersects(bounds)) << other->metaObject()->className();
    }
}

// Opens an area's context menu as a right click does and gives it.
inline QMenu* ContextMenuOf(TPaintBox* area) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), area->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(area, &event);
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Chooses an item of an area's context menu.
inline void Choose(TPaintBox* area, const QString& item) {
  QMenu* menu = ContextMenuOf(area);
  ASSERT_NE(menu, nullptr);
  for (QAction* action : menu->actions())
    if (action->text() == item) {
      menu->close();
      action->trigger();
      return;
    }
  ADD_FAILURE() << "no item " << item.toStdString();
}
