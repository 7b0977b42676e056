#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include "ChartHandles.h"
#include "CodeChart.h"
#include "CodeTables.h"
#include "Histogram.h"
#include "LiveDesign.h"
#include "MainForm.h"
#include "WindowFixture.h"
#include "ValueRounding.h"

namespace {

CodePoints Points(int x1, int y1, int x2, int y2, int x3, int y3) {
  auto byte = [](int v) { return static_cast<std::uint8_t>(v); };
  return {byte(x1), byte(y1), byte(x2), byte(y2), byte(x3), byte(y3)};
}

std::string Text(const CodePoints& p) {
  return "(" + std::to_string(p.X1) + "," + std::to_string(p.Y1) + ") (" + std::to_string(p.X2) + "," +
         std::to_string(p.Y2) + ") (" + std::to_string(p.X3) + "," + std::to_string(p.Y3) + ")";
}

CodeTables TablesOf(const CodePoints& points) {
  CodeTables tables;
  EXPECT_EQ(TryMakeTables(points, tables), TableFault::None) << Text(points);
  return tables;
}

// The real window, with the errors that would open a box written down.
class LiveDesignTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    QApplication::setActiveWindow(Form1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  }

  static LiveDesign& Live() { return *Form1->Live; }
  static const WindowDesign& Design() { return Form1->State.Design; }
  static void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
  static void TurnLive(Qt::CheckState state) {
    // On the box itself: a check box answers on its box and caption only.
    if (Live().LiveBox->checkState() != state) QTest::mouseClick(Live().LiveBox, Qt::LeftButton, {}, {7, 8});
    ASSERT_EQ(Live().LiveBox->checkState(), state);
  }

  // Replaces a field's text as a user types it, key by key.
  static void Type(TEdit* field, const QString& text) {
    TypeAllButTheLast(field, text);
    QTest::keyClicks(field, text.right(1));
  }
  static void TypeAllButTheLast(TEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text.chopped(1));
  }

  static CodePoints FieldPoints() {
    return ReadPoints({Form1->Edit1->Text(), Form1->Edit2->Text(), Form1->Edit3->Text(), Form1->Edit4->Text(),
                       Form1->Edit5->Text(), Form1->Edit6->Text()});
  }

  // The smart rounding of the original by the given tables, pixel by pixel
  // through the per-value rule.
  static Words SmartOf(const CodeTables& tables) {
    Words smart = Shown(Form1->State.Pictures.OriginalRows());
    for (std::uint32_t& word : smart) {
      std::uint32_t rounded = 0;
      for (int shift : {0, 8, 16}) rounded |= std::uint32_t(SmartLevel(tables, (word >> shift) & 255)) << shift;
      word = rounded;
    }
    return smart;
  }
  static Words Smart() { return Shown(Form1->State.Pictures.SmartRows()); }

  // The chart of the tables with the handles of the points over it.
  static Words ChartWithHandles(const CodeTables& tables, const CodePoints& points, int selected = NoHandle) {
    TBitmap chart;
    chart.SetWidth(513);
    chart.SetHeight(513);
    // Once a picture is shown, its values lie behind the bars ("values" is
    // on at start).
    const ChannelCounts values = CountChannels(Form1->State.ShownRows()).Pooled();
    const bool picture = Form1->State.Pictures.Content == OriginalContent::Picture;
    DrawCodeChart(chart.Canvas(), tables, ChartCurve::Drawn, picture ? &values : nullptr);
    DrawChartHandles(chart.Canvas(), points, selected);
    return Shown(chart.Rows());
  }
  static Words RightArea() { return Shown(Form1->PaintBox2->Rows()); }

  // Points' handle centres in the right area.
  static QPoint Centre(const CodePoints& points, int index) { return HandleCentre(points, index); }

};

const CodePoints Default = Points(0, 0, 10, 198, 15, 252);

TEST_F(LiveDesignTest, TurningLiveOnDrawsTheHandlesAndRoundsAtOnce) {
  EXPECT_EQ(Live().LiveBox->checkState(), Qt::Unchecked) << "off at start";
  Click(Form1->Button5);
  Click(Form1->Button2);
  const Words chart = RightArea();
  EXPECT_EQ(Form1->Label8->text(), "") << "nothing rounded yet";

  TurnLive(Qt::Checked);
  EXPECT_EQ(RightArea(), ChartWithHandles(TablesOf(Default), Default));
  EXPECT_EQ(Smart(), SmartOf(TablesOf(Default)));
  EXPECT_NE(Form1->Label8->text(), "") << "the figures of that rounding";

  TurnLive(Qt::Unchecked);
  EXPECT_EQ(RightArea(), chart) << "off again: the chart as it was, no handles";

  // The names a screen reader gives them.
  EXPECT_FALSE(Live().LiveBox->accessibleName().isEmpty());
  EXPECT_FALSE(Live().MessageLine->accessibleName().isEmpty());
  EXPECT_TRUE(Messages.empty());
}

TEST_F(LiveDesignTest, LiveOnBeforeAnyTablesMakesThemFromTheFields) {
  Click(Form1->Button5);
  TurnLive(Qt::Checked);
  EXPECT_EQ(Design().Tables, TablesOf(Default));
  EXPECT_EQ(Smart(), SmartOf(TablesOf(Default)));
  // Nothing to go back to: no step, and the undo key changes nothing.
  EXPECT_EQ(Live().History.count(), 0);
  Form1->Edit1->setFocus();
  QTest::keyClick(Form1->Edit1, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Design().Tables, TablesOf(Default));
  Type(Form1->Edit6, "250");
  EXPECT_EQ(Live().History.count(), 3) << "one per keystroke that made tables";
  EXPECT_TRUE(Messages.empty()) << Messages.front();
}

TEST_F(LiveDesignTest, LiveEditsMakeTablesAndBadOnesSayWhyOnTheMessageLine) {
  Click(Form1->Button5);
  Click(Form1->Button2);
  Click(Form1->SpeedButton4);  // the smart rounding on the right
  TurnLive(Qt::Checked);

  // Each row: a field, the text typed into it, and the message, or none when
  // the points are good and the tables theirs.
  const struct {
    TEdit* field;
    QString text;
    std::string message;
  } edits[] = {
      {Form1->Edit4, "150", ""},
      {Form1->Edit3, "abc", "'abc' is not a valid integer value."},
      {Form1->Edit3, "15", "Floating point division by zero."},  // x2 = x3
      {Form1->Edit3, "9", ""},
      {Form1->Edit6, "300", "Range check error."},  // not a byte
      {Form1->Edit6, "252", ""},
      {Form1->Edit4, "255", "Range check error."},  // a curve that rises above 255
      {Form1->Edit4, "$C6", ""},
  };
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.text.toStdString());
    TypeAllButTheLast(edit.field, edit.text);
    const CodeTables before = Design().Tables;
    QTest::keyClicks(edit.field, edit.text.right(1));
    EXPECT_EQ(Live().Message(), edit.message);
    const CodeTables good = edit.message.empty() ? TablesOf(FieldPoints()) : before;
    EXPECT_EQ(Design().Tables, good) << "the last good tables stay";
    EXPECT_EQ(Smart(), SmartOf(good));
    EXPECT_EQ(RightArea(), Smart()) << "the right area follows its view";
    // The whole message in the tooltip, however the line elides it.
    EXPECT_EQ(Live().MessageLine->toolTip().toStdString(), edit.message);
  }
  EXPECT_EQ(Design().Points, Points(0, 0, 9, 198, 15, 252));
  EXPECT_TRUE(Messages.empty()) << "no box while live: " << Messages.front();

  // Off again, the button behaves as ever: a box and nothing changed.
  TurnLive(Qt::Unchecked);
  Type(Form1->Edit1, "x");
  Click(Form1->Button2);
  EXPECT_EQ(Messages, std::vector<std::string>{"'x' is not a valid integer value"});
  EXPECT_EQ(Live().Message(), "");
  EXPECT_EQ(Design().Tables, TablesOf(Points(0, 0, 9, 198, 15, 252)));
}

TEST_F(LiveDesignTest, ADragOfAHandleDrivesTablesChartAndPictures) {
  Click(Form1->Button5);
  Click(Form1->Button2);
  Click(Form1->SpeedButton2);  // the simple rounding on the left
  TurnLive(Qt::Checked);
  TPaintBox* area = Form1->PaintBox2;
  const int stepsBefore = Live().History.count();

  // Point 2 from code 10 up to 12 and right by 10 values, through real
  // mouse events; the fields follow every step.
  const QPoint grip = Centre(Default, 1);
  QTest::mousePress(area, Qt::LeftButton, {}, grip);
  QTest::mouseMove(area, grip + QPoint(0, -32));
  EXPECT_EQ(FieldPoints(), Points(0, 0, 11, 198, 15, 252));
  QTest::mouseMove(area, grip + QPoint(20, -64));
  const CodePoints dragged = Points(0, 0, 12, 208, 15, 252);
  EXPECT_EQ(FieldPoints(), dragged);
  // The step runs as the event loop turns; no step waits for the release.
  QTRY_COMPARE(Design().Points, dragged);

  // A position whose curve leaves the range: the handle goes there, the
  // tables stay, the line says why.
  const CodePoints outside = Points(0, 0, 12, 255, 15, 252);
  CodeTables unused;
  ASSERT_NE(TryMakeTables(outside, unused), TableFault::None);
  QTest::mouseMove(area, grip + QPoint(114, -64));
  EXPECT_EQ(FieldPoints(), outside);
  QTRY_COMPARE(Live().Message(), "Range check error.");
  EXPECT_EQ(Design().Tables, TablesOf(dragged));
  EXPECT_EQ(RightArea(), ChartWithHandles(TablesOf(dragged), outside, 1));

  QTest::mouseMove(area, grip + QPoint(20, -64));
  QTest::mouseRelease(area, Qt::LeftButton, {}, grip + QPoint(20, -64));
  EXPECT_EQ(Live().Message(), "");
  EXPECT_EQ(Design().Tables, TablesOf(dragged));
  EXPECT_EQ(RightArea(), ChartWithHandles(TablesOf(dragged), dragged, 1));
  EXPECT_EQ(Smart(), SmartOf(TablesOf(dragged)));
  EXPECT_EQ(Shown(Form1->PaintBox1->Rows()), Shown(Form1->State.Pictures.SimpleRows()));
  EXPECT_EQ(Live().History.count(), stepsBefore + 1) << "one step for the whole drag";
  EXPECT_TRUE(Messages.empty());
}

TEST_F(LiveDesignTest, UndoAndRedoStepThroughButtonDragAndBestCurve) {
  Click(Form1->Button5);
  Click(Form1->Button2);  // the first tables: nothing before them to go back to
  Type(Form1->Edit4, "150");
  Click(Form1->Button2);
  const CodePoints typed = Points(0, 0, 10, 150, 15, 252);
  TurnLive(Qt::Checked);
  const QPoint grip = Centre(typed, 2);
  QTest::mousePress(Form1->PaintBox2, Qt::LeftButton, {}, grip);
  for (int left : {10, 20, 30}) QTest::mouseMove(Form1->PaintBox2, grip - QPoint(left, 0));
  QTest::mouseRelease(Form1->PaintBox2, Qt::LeftButton, {}, grip - QPoint(30, 0));
  const CodePoints dragged = Points(0, 0, 10, 150, 15, 237);
  ASSERT_EQ(Design().Points, dragged);
  Click(Form1->Button6);
  ASSERT_TRUE(Messages.empty()) << Messages.front();
  const CodePoints best = Design().Points;
  ASSERT_NE(best, dragged);
  ASSERT_EQ(Live().History.count(), 3);

  // Back and forth by the window's keys, from a field.
  QApplication::setActiveWindow(Form1);
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  Form1->Edit1->setFocus();
  const CodePoints path[] = {dragged, typed, Default};
  for (const CodePoints& expected : path) {
    QTest::keyClick(Form1->Edit1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Design().Points, expected) << Text(Design().Points);
    EXPECT_EQ(FieldPoints(), expected);
    EXPECT_EQ(Smart(), SmartOf(TablesOf(expected))) << "rounded again";
  }
  QTest::keyClick(Form1->Edit1, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Design().Points, Default) << "nothing before the first tables";
  const struct {
    Qt::KeyboardModifiers modifiers;
    Qt::Key key;
    CodePoints expected;
  } forth[] = {{Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z, typed},
               {Qt::ControlModifier, Qt::Key_Y, dragged},
               {Qt::ControlModifier, Qt::Key_Y, best}};
  for (const auto& step : forth) {
    QTest::keyClick(Form1->Edit1, step.key, step.modifiers);
    EXPECT_EQ(Design().Points, step.expected) << Text(Design().Points);
    EXPECT_EQ(Smart(), SmartOf(TablesOf(step.expected)));
  }
  EXPECT_EQ(RightArea(), ChartWithHandles(TablesOf(best), best, 2)) << "the chart and its handles follow";
  EXPECT_TRUE(Messages.empty());
}

TEST_F(LiveDesignTest, AltDigitsInAFieldSelectAPointThatTheArrowsMove) {
  Click(Form1->Button2);
  Form1->Edit1->setFocus();
  // Live off: the keys are the field's.
  QTest::keyClick(Form1->Edit1, Qt::Key_2, Qt::AltModifier);
  EXPECT_EQ(Live().Handles->Selected(), NoHandle);

  TurnLive(Qt::Checked);
  Form1->Edit1->setFocus();
  QTest::keyClick(Form1->Edit1, Qt::Key_2, Qt::AltModifier);
  EXPECT_EQ(Live().Handles->Selected(), 1);
  EXPECT_EQ(RightArea(), ChartWithHandles(TablesOf(Default), Default, 1)) << "the selected handle is marked";
  // Each key's step runs once the event loop turns.
  QTest::keyClick(Form1->Edit1, Qt::Key_Up);
  QTRY_COMPARE(Design().Points, Points(0, 0, 11, 198, 15, 252));
  QTest::keyClick(Form1->Edit1, Qt::Key_Right);
  const CodePoints moved = Points(0, 0, 11, 199, 15, 252);
  QTRY_COMPARE(Design().Points, moved);
  EXPECT_EQ(FieldPoints(), moved);
  EXPECT_EQ(Live().History.count(), 2) << "a step per key press";

  QTest::keyClick(Form1->Edit1, Qt::Key_3, Qt::AltModifier);
  EXPECT_EQ(Live().Handles->Selected(), 2);
  // With the chart not shown there are no handles to select.
  Click(Form1->SpeedButton3);
  QTest::keyClick(Form1->Edit1, Qt::Key_1, Qt::AltModifier);
  EXPECT_EQ(Live().Handles->Selected(), 2);
}

}  // namespace
