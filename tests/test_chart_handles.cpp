/*
 * Drives the chart's draggable handles with Qt mouse and key events, then the undo history and the
 * step queue that their moves feed. The first fixture puts a 513 x 513 paint box and an edit field
 * on a shown form and records the PointsMoved and DragFinished signals, which the tests compare
 * with the points the handles report. A second fixture adds an undo stack that folds the moves of
 * one gesture into one step. Pixel positions follow one rule throughout: value v is column 2 * v
 * and code c is row 512 - 32 * c, so the point (2, 40) is centred on (80, 448).
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QUndoStack>

#include <cstdlib>
#include <vector>

#include "ChartHandles.h"
#include "CodeChart.h"
#include "CodeTables.h"
#include "CompressedStep.h"
#include "Controls.h"
#include "Forms.h"
#include "PointsHistory.h"

namespace {

// Compared with pixels whose top byte Pixels() has masked off, so it has no alpha of its own.
constexpr std::uint32_t Magenta = 0xFF00FF;

// The explicit casts let int literals fill byte fields, where braces would refuse the narrowing.
// They also wrap without a word, 256 becoming 0, so callers must stay within 0 to 255.
CodePoints Points(int x1, int y1, int x2, int y2, int x3, int y3) {
  auto byte = [](int v) { return static_cast<std::uint8_t>(v); };
  return {byte(x1), byte(y1), byte(x2), byte(y2), byte(x3), byte(y3)};
}

// For failure messages. std::to_string promotes the byte fields to int, so they print as numbers
// and not as characters.
std::string Text(const CodePoints& p) {
  return "(" + std::to_string(p.X1) + "," + std::to_string(p.Y1) + ") (" + std::to_string(p.X2) + "," +
         std::to_string(p.Y2) + ") (" + std::to_string(p.X3) + "," + std::to_string(p.Y3) + ")";
}

// The handles on a real paint box of a shown form, with a field beside it
// for the keys, and every signal they send written down.
class ChartHandlesTest : public ::testing::Test {
protected:
  struct Move {
    CodePoints Points;
    int Gesture;
  };
  struct Finish {
    CodePoints Before, After;
    int Gesture;
  };

  // The order matters: the paint box must exist before the handles are made on it, and the handles
  // before they can filter the field's events. The window must be exposed before mouse events are
  // sent; if the assertion fails, gtest skips the test's body.
  void SetUp() override {
    Application->CreateForm(Form);
    Form->resize(700, 600);
    Area = new TPaintBox(Form, 513, 513);
    Area->move(10, 10);
    Field = new TEdit(Form, "");
    Field->setGeometry(540, 10, 100, 24);
    Handles = new ChartHandles(*Area);
    Field->installEventFilter(Handles);
    // A lambda connected without a receiver object runs directly inside the signal, so Moves is up
    // to date as soon as the event call returns.
    QObject::connect(Handles, &ChartHandles::PointsMoved,
                     [this](const CodePoints& points, int gesture) { Moves.push_back({points, gesture}); });
    QObject::connect(Handles, &ChartHandles::DragFinished,
                     [this](const CodePoints& before, const CodePoints& after, int gesture) {
                       Finishes.push_back({before, after, gesture});
                     });
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
  }
  void TearDown() override { Application->DestroyForms(); }

  void Start(const CodePoints& points) {
    Handles->SetPoints(points);
    Handles->SetUse(HandleUse::On);
  }

  // The chart of the points' tables, without handles.
  void DrawChart(const CodePoints& points) {
    CodeTables tables;
    ASSERT_EQ(TryMakeTables(points, tables), TableFault::None) << Text(points);
    DrawCodeChart(Area->Canvas(), tables);
  }
  // Row by row from the top, so pixel (x, y) is at index y * 513 + x, which the drawing test
  // relies on.
  std::vector<std::uint32_t> Pixels() const {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 513; ++y)
      for (int x = 0; x < 513; ++x) pixels.push_back(Area->Rows().Row(y)[x] & 0xFFFFFF);
    return pixels;
  }

  void Press(QPoint at) { QTest::mousePress(Area, Qt::LeftButton, {}, at); }
  void MoveTo(QPoint at) { QTest::mouseMove(Area, at); }
  void Release(QPoint at) { QTest::mouseRelease(Area, Qt::LeftButton, {}, at); }

  TForm* Form = nullptr;
  TPaintBox* Area = nullptr;
  TEdit* Field = nullptr;
  ChartHandles* Handles = nullptr;
  std::vector<Move> Moves;
  std::vector<Finish> Finishes;
};

// Pixels on the square ring of a radius around a centre.
bool OnRing(int x, int y, QPoint centre, int radius) {
  // The larger of the two distances makes a square outline, not a circle. Radius 5 is an 11 x 11
  // square of 121 - 81 = 40 pixels.
  return std::max(std::abs(x - centre.x()), std::abs(y - centre.y())) == radius;
}

TEST_F(ChartHandlesTest, HandlesAreOutlinesAtTheirPointsOverAnOtherwiseUnchangedChart) {
  const struct {
    CodePoints points;
    int selected;
  } cases[] = {
      {Points(0, 0, 10, 198, 15, 252), NoHandle},  // clipped at the bottom left, near the top right
      {Points(2, 40, 7, 130, 12, 200), 1},
      {Points(1, 3, 8, 180, 15, 255), 2},  // the last value's handle runs off the right edge
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(c.points));
    DrawChart(c.points);
    const std::vector<std::uint32_t> chart = Pixels();
    // If the chart held this colour itself, the comparison below could not tell a handle's pixel
    // from the chart's.
    for (std::uint32_t pixel : chart) ASSERT_NE(pixel, Magenta) << "the chart itself uses the handles' colour";

    Start(c.points);
    Handles->Select(c.selected);
    Handles->Draw(Area->Canvas());
    const std::vector<std::uint32_t> drawn = Pixels();
    // Point (1, 3) gives (6, 480) and point (15, 255) gives (510, 32), whose outline would reach
    // column 515 and is cut off at 512.
    const QPoint centres[] = {{2 * c.points.Y1, 512 - 32 * c.points.X1},
                              {2 * c.points.Y2, 512 - 32 * c.points.X2},
                              {2 * c.points.Y3, 512 - 32 * c.points.X3}};
    int outline = 0;
    for (int y = 0; y < 513; ++y)
      for (int x = 0; x < 513; ++x) {
        bool handle = false;
        // An unselected handle is one ring of radius 5; the selected one has a second ring of
        // radius 3 inside it.
        for (int i = 0; i < 3; ++i)
          handle = handle || OnRing(x, y, centres[i], 5) || (i == c.selected && OnRing(x, y, centres[i], 3));
        const std::size_t at = std::size_t(y) * 513 + x;
        if (handle) {
          ++outline;
          EXPECT_EQ(drawn[at], Magenta) << "(" << x << ", " << y << ")";
        } else {
          EXPECT_EQ(drawn[at], chart[at]) << "(" << x << ", " << y << ")";
        }
      }
    // One whole ring is 40 pixels, so more than that means that more than one handle was really
    // drawn and the loop did not pass on empty outlines.
    EXPECT_GT(outline, 40);

    Handles->SetUse(HandleUse::Off);
    DrawChart(c.points);
    Handles->Draw(Area->Canvas());
    EXPECT_EQ(Pixels(), chart) << "no handles while they are off";
  }
}

// The column is halved and the distance above row 512 is divided by 32, halves going up, and then
// both are clamped. Row 497 is 15 / 32 of a code up and stays at 0, row 496 is 16 / 32 and becomes
// 1; row 1 would round to code 16 and is held at 15.
TEST_F(ChartHandlesTest, PixelsMapToTheNearestCodeAndValueClamped) {
  const struct {
    QPoint pixel;
    int code, value;
  } cases[] = {
      {{1, 512}, 0, 1},    // an odd column lies halfway: the higher value
      {{3, 497}, 0, 2},    // 15 rows above a code line: still that code
      {{3, 496}, 1, 2},    // halfway between two codes: the higher one
      {{396, 192}, 10, 198},
      {{510, 32}, 15, 255},
      {{512, 1}, 15, 255},
      {{-40, 700}, 0, 0},  // outside the area: clamped
      {{900, -300}, 15, 255},
  };
  for (const auto& c : cases) {
    const ChartPosition position = ChartPositionOf(c.pixel);
    EXPECT_EQ(position.Code, c.code) << c.pixel.x() << "," << c.pixel.y();
    EXPECT_EQ(position.Value, c.value) << c.pixel.x() << "," << c.pixel.y();
  }
}

// The square reaches 5 pixels from the centre, edges included. With the centre at (80, 448), (85,
// 443) is 5 away both ways and picks the handle, while (86, 448) is 6 away and picks none.
TEST_F(ChartHandlesTest, APressPicksTheNearestHandleWithinItsSquare) {
  const struct {
    CodePoints points;
    QPoint press;
    int picked;
  } cases[] = {
      {Points(2, 40, 7, 120, 12, 230), {85, 443}, 0},  // on the corner of the square
      {Points(2, 40, 7, 120, 12, 230), {86, 448}, NoHandle},
      {Points(2, 40, 7, 120, 12, 230), {240, 293}, 1},
      // Two typed points with one x, centred on (200, 352) and (208, 352):
      {Points(5, 100, 5, 104, 12, 230), {203, 352}, 0},  // the nearer
      {Points(5, 100, 5, 104, 12, 230), {204, 352}, 1},  // halfway: the later, drawn over the earlier
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(c.points));
    Start(c.points);
    // Cleared before each press, so that a pick left over from the case before cannot pass for
    // this one's.
    Handles->Select(NoHandle);
    Press(c.press);
    EXPECT_EQ(Handles->Selected(), c.picked) << c.press.x() << "," << c.press.y();
    Release(c.press);
    EXPECT_EQ(Handles->Points(), c.points) << "a press alone moves nothing";
  }
  EXPECT_TRUE(Moves.empty());
  EXPECT_TRUE(Finishes.empty());
}

TEST_F(ChartHandlesTest, ADragAcrossAnotherPointsCodeSkipsThatCode) {
  const CodePoints start = Points(2, 40, 7, 120, 12, 230);
  Start(start);
  // Taken two pixels right of and below the centre (80, 448): the grip
  // stays, so the column keeps value 40.
  Press({82, 450});
  // The grip's 2 pixels come off each row: 418 is taken as 416, which is code 3, and the last,
  // 226, as 224, code 9. Row 290 is code 7, held by point 2, so seven moves send six signals.
  for (int row : {418, 386, 354, 322, 290, 258, 226}) {
    MoveTo({82, row});
    // Setting the points in the middle of a drag must neither end it nor start a new gesture, or
    // the check of one gesture number below would fail.
    Handles->SetPoints(Handles->Points());  // as the window's fields echo each step
  }
  Release({82, 226});

  std::vector<int> codes;
  for (const Move& move : Moves) {
    codes.push_back(move.Points.X1);
    EXPECT_EQ(move.Points.Y1, 40);
    EXPECT_EQ(move.Gesture, Moves.front().Gesture);
  }
  EXPECT_EQ(codes, (std::vector<int>{3, 4, 5, 6, 8, 9})) << "code 7 belongs to point 2";
  ASSERT_EQ(Finishes.size(), 1u);
  EXPECT_EQ(Finishes[0].Before, start);
  EXPECT_EQ(Finishes[0].After, Points(9, 40, 7, 120, 12, 230));
  EXPECT_EQ(Handles->Points(), Finishes[0].After);

  // Parked on the taken code, the handle stays where it last was.
  Moves.clear();
  // The handle now sits at code 9, value 40, so its centre is (80, 224). The move to (100, 288)
  // asks for value 50 at code 7: as the code is taken, the value is not moved either.
  Press({80, 224});
  MoveTo({100, 288});
  EXPECT_TRUE(Moves.empty());
  EXPECT_EQ(Handles->Points(), Points(9, 40, 7, 120, 12, 230));
  MoveTo({100, 320});
  Release({100, 320});
  EXPECT_EQ(Handles->Points(), Points(6, 50, 7, 120, 12, 230));
  ASSERT_EQ(Finishes.size(), 2u);
  EXPECT_NE(Finishes[1].Gesture, Finishes[0].Gesture) << "each drag is a gesture of its own";
}

TEST_F(ChartHandlesTest, ADragOutsideTheAreaIsClampedAndAReleaseOutsideEndsIt) {
  Start(Points(2, 40, 7, 120, 12, 230));
  Press({460, 128});
  MoveTo({900, -300});
  EXPECT_EQ(Handles->Points(), Points(2, 40, 7, 120, 15, 255));
  MoveTo({-50, 900});
  EXPECT_EQ(Handles->Points(), Points(2, 40, 7, 120, 0, 0));
  MoveTo({300, 500});  // code 0 again, and value 150
  EXPECT_EQ(Handles->Points(), Points(2, 40, 7, 120, 0, 150));
  // Let go far outside the window: the drag ends at the last position.
  Release({-200, 1400});
  // The release at (-200, 1400) would clamp to code 0 and value 0, yet the finished points keep
  // value 150: the place of the release is not taken as one more move.
  ASSERT_EQ(Finishes.size(), 1u);
  EXPECT_EQ(Finishes[0].After, Points(2, 40, 7, 120, 0, 150));
  MoveTo({100, 100});
  EXPECT_EQ(Handles->Points(), Points(2, 40, 7, 120, 0, 150)) << "moves after the release drag nothing";
  EXPECT_EQ(Moves.size(), 3u);
}

TEST_F(ChartHandlesTest, AMoveWithTheButtonUpEndsADragWhoseReleaseWasLost) {
  Start(Points(2, 40, 7, 120, 12, 230));
  Press({80, 448});
  MoveTo({80, 384});
  // Built by hand because it must say that no button is down. Row 160 would be code 11, but the
  // points stay at code 4, which row 384 gave: the event ends the drag without moving the point.
  QMouseEvent lost(QEvent::MouseMove, QPointF(80, 160), Area->mapToGlobal(QPointF(80, 160)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Area, &lost);
  EXPECT_EQ(Handles->Points(), Points(4, 40, 7, 120, 12, 230));
  ASSERT_EQ(Finishes.size(), 1u);
  EXPECT_EQ(Finishes[0].After, Points(4, 40, 7, 120, 12, 230));
  Release({80, 160});  // the test's own record of the button
}

TEST_F(ChartHandlesTest, HandlesThatAreOffIgnoreTheMouseAndTheKeys) {
  // Start is not used here, since it would switch the handles on. A point is selected all the
  // same, so it is the use and not a lacking selection that stops the keys.
  Handles->SetPoints(Points(2, 40, 7, 120, 12, 230));
  Handles->Select(0);
  Press({80, 448});
  MoveTo({80, 256});
  Release({80, 256});
  Field->setFocus();
  QTest::keyClick(Field, Qt::Key_Up);
  EXPECT_EQ(Handles->Points(), Points(2, 40, 7, 120, 12, 230));
  EXPECT_TRUE(Moves.empty());
}

TEST_F(ChartHandlesTest, ArrowKeysInAFieldMoveTheSelectedPointAsADragStepWould) {
  Start(Points(2, 0, 3, 120, 15, 255));
  Field->setFocus();
  // The rows build on one another: each key starts from the points the row before left. Down from
  // code 3 gives point 2 code 1, because code 2 belongs to point 1.
  const struct {
    int handle;
    Qt::Key key;
    CodePoints after;
  } steps[] = {
      {0, Qt::Key_Up, Points(4, 0, 3, 120, 15, 255)},  // over point 2's code
      {0, Qt::Key_Down, Points(2, 0, 3, 120, 15, 255)},
      {0, Qt::Key_Left, Points(2, 0, 3, 120, 15, 255)},  // value 0 is the least
      {0, Qt::Key_Right, Points(2, 1, 3, 120, 15, 255)},
      {1, Qt::Key_Down, Points(2, 1, 1, 120, 15, 255)},
      {1, Qt::Key_Down, Points(2, 1, 0, 120, 15, 255)},
      {1, Qt::Key_Down, Points(2, 1, 0, 120, 15, 255)},  // code 0 is the least
      {2, Qt::Key_Right, Points(2, 1, 0, 120, 15, 255)},
      {2, Qt::Key_Up, Points(2, 1, 0, 120, 15, 255)},
      {2, Qt::Key_Left, Points(2, 1, 0, 120, 15, 254)},
  };
  for (const auto& step : steps) {
    Handles->Select(step.handle);
    QTest::keyClick(Field, step.key);
    EXPECT_EQ(Handles->Points(), step.after) << "handle " << step.handle << " key " << step.key;
  }
  // Four of the ten keys hit a limit or leave nothing to change, and they send no signal, which
  // leaves six moves.
  ASSERT_EQ(Moves.size(), 6u);
  for (std::size_t i = 1; i < Moves.size(); ++i) EXPECT_NE(Moves[i].Gesture, Moves[i - 1].Gesture);

  // A held key is one gesture.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, {}, true);
  // The last argument marks the event as an auto-repeat. Handle 2 is still selected at value 254,
  // so the key moves it back to 255 as the seventh move, within the gesture of the key press
  // before it.
  QApplication::sendEvent(Field, &repeat);
  EXPECT_EQ(Moves.back().Gesture, Moves[Moves.size() - 2].Gesture);

  // Escape lets go of the point: the arrows are the field's again.
  QTest::keyClick(Field, Qt::Key_Escape);
  EXPECT_EQ(Handles->Selected(), NoHandle);
  QTest::keyClick(Field, Qt::Key_Up);
  EXPECT_EQ(Moves.size(), 7u);
}

// Code 20 lies above the chart, and a step down gives the top code 15 and not 19.
TEST_F(ChartHandlesTest, TypedPointsAboveTheChartComeBackAtTheTopCode) {
  Start(Points(20, 40, 7, 120, 12, 230));
  Handles->Select(0);
  Field->setFocus();
  QTest::keyClick(Field, Qt::Key_Down);
  EXPECT_EQ(Handles->Points(), Points(15, 40, 7, 120, 12, 230));
}

// The window's side of the history, as it will wire it: each move that made
// tables is a step of its gesture; a button press is a step of its own.
class PointsHistoryTest : public ChartHandlesTest {
protected:
  // The base runs first, since it makes the handles connected here. The limit is set while the
  // stack is still empty, as QUndoStack requires.
  void SetUp() override {
    ChartHandlesTest::SetUp();
    History.setUndoLimit(100);
    QObject::connect(Handles, &ChartHandles::PointsMoved, [this](const CodePoints& points, int gesture) {
      // QUndoStack::push calls redo at once. The handles already show these points, so the command
      // is told not to apply them a second time. Shown is updated after the push, because the
      // command needs the old points as its undo state.
      History.push(new PointsChange(Shown, points, Apply, FirstRedo::AlreadyApplied, gesture));
      Shown = points;
    });
  }
  // Shown is not set here: the push runs the command's first redo, and Apply sets it.
  void Button(const CodePoints& points) {
    History.push(new PointsChange(Shown, points, Apply, FirstRedo::Apply));
  }

  CodePoints Shown;
  int Applied = 0;
  // Sets the points without a PointsMoved signal coming back; otherwise an undo would push a new
  // step on the stack it is stepping through.
  ApplyPoints Apply = [this](const CodePoints& points) {
    Shown = points;
    Handles->SetPoints(points);
    ++Applied;
  };
  QUndoStack History;
};

// The rows 416, 384 and 352 are codes 3, 4 and 5, folded into the step from a to b. The second
// drag goes to (440, 96), which is value 220 at code 13. With the two button steps that makes
// four, and the last drag, from code 10 to 9 and back, adds none.
TEST_F(PointsHistoryTest, EachDragIsOneStepBetweenButtonSteps) {
  const CodePoints a = Points(2, 40, 7, 120, 12, 230);
  Button(a);
  EXPECT_EQ(Shown, a) << "pushing a button step applies it";
  Start(a);
  Press({80, 448});
  for (int row : {416, 384, 352}) MoveTo({80, row});
  Release({80, 352});
  const CodePoints b = Points(5, 40, 7, 120, 12, 230);
  Press({460, 128});
  MoveTo({440, 96});
  Release({440, 96});
  const CodePoints c = Points(5, 40, 7, 120, 13, 220);
  const CodePoints d = Points(0, 0, 10, 198, 15, 252);
  Button(d);
  // A drag that comes back where it began leaves no step.
  Press({396, 192});
  MoveTo({396, 224});
  MoveTo({396, 192});
  Release({396, 192});

  ASSERT_EQ(History.count(), 4);
  const int appliedBeforeUndo = Applied;
  const CodePoints back[] = {c, b, a};
  for (const CodePoints& expected : back) {
    History.undo();
    EXPECT_EQ(Shown, expected) << Text(Shown);
    EXPECT_EQ(Handles->Points(), expected);
  }
  History.undo();
  EXPECT_EQ(Shown, CodePoints{});
  const CodePoints forth[] = {a, b, c, d};
  for (const CodePoints& expected : forth) {
    History.redo();
    EXPECT_EQ(Shown, expected) << Text(Shown);
  }
  // Four undos and four redos apply once each, making 8.
  EXPECT_EQ(Applied - appliedBeforeUndo, 8) << "one apply per step, none for the folded moves";
}

TEST_F(PointsHistoryTest, TheWindowsKeysStepThroughTheHistoryFromAField) {
  AddHistoryKeys(*Form, History);
  // Shortcuts reach the window only while it is active, so the test waits for that before it sends
  // keys.
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
  Field->setFocus();
  QTest::keyClicks(Field, "12");  // the field has an undo of its own now
  Button(Points(2, 40, 7, 120, 12, 230));
  Button(Points(3, 40, 7, 120, 12, 230));

  QTest::keyClick(Field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Shown, Points(2, 40, 7, 120, 12, 230));
  QTest::keyClick(Field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Shown, CodePoints{});
  QTest::keyClick(Field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Shown, Points(2, 40, 7, 120, 12, 230));
  QTest::keyClick(Field, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Shown, Points(3, 40, 7, 120, 12, 230));
  EXPECT_EQ(Field->text(), "12") << "the field's own undo did not take the keys";
}

// Post only keeps the points for the next turn of the event loop, and a later Post replaces them.
// Flush runs the waiting step at once, without a turn of the loop.
TEST(CompressedStepTest, MovesArrivingBeforeTheStepAreFoldedIntoTheNewest) {
  std::vector<CodePoints> stepped;
  CompressedStep step([&](const CodePoints& points) { stepped.push_back(points); });
  for (int x = 1; x <= 3; ++x) step.Post(Points(x, 0, 8, 0, 15, 0));
  EXPECT_TRUE(stepped.empty()) << "nothing runs before the event loop turns";
  QCoreApplication::processEvents();
  ASSERT_EQ(stepped.size(), 1u);
  EXPECT_EQ(stepped[0], Points(3, 0, 8, 0, 15, 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(stepped.size(), 1u);

  step.Post(Points(4, 0, 8, 0, 15, 0));
  step.Flush();
  ASSERT_EQ(stepped.size(), 2u);
  EXPECT_FALSE(step.Waiting());
}

TEST(CompressedStepTest, PointsPostedWhileAStepRunsGetAStepOfTheirOwnAfterIt) {
  std::vector<CodePoints> stepped;
  int depth = 0, deepest = 0;
  // The callback has to post to the very object it is handed to, which does not exist yet when the
  // lambda is written, so it goes through a pointer set afterwards.
  CompressedStep* self = nullptr;
  CompressedStep step([&](const CodePoints& points) {
    // Counts how deep the callbacks are nested: a step started by the inner processEvents would
    // make it 2.
    deepest = std::max(deepest, ++depth);
    stepped.push_back(points);
    if (stepped.size() == 1) {
      self->Post(Points(5, 0, 8, 0, 15, 0));
      self->Post(Points(6, 0, 8, 0, 15, 0));
      QCoreApplication::processEvents();  // as a progress dialog would
    }
    --depth;
  });
  self = &step;
  step.Post(Points(1, 0, 8, 0, 15, 0));
  // The first turn runs the step for x = 1, during which 5 and then 6 are posted; the second gives
  // the newest, 6, its turn. Points 5 are not stepped.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  ASSERT_EQ(stepped.size(), 2u);
  EXPECT_EQ(stepped[1], Points(6, 0, 8, 0, 15, 0)) << "the last points are always stepped";
  EXPECT_EQ(deepest, 1) << "no step inside another";
}

TEST_F(ChartHandlesTest, ADragFeedsTheCompressedStepOncePerTurn) {
  std::vector<CodePoints> stepped;
  CompressedStep step([&](const CodePoints& points) { stepped.push_back(points); });
  QObject::connect(Handles, &ChartHandles::PointsMoved, [&](const CodePoints& points, int) { step.Post(points); });
  Start(Points(2, 40, 7, 120, 12, 230));
  Press({80, 448});
  // QTest turns the event loop after each event; these arrive together.
  for (int column : {100, 120, 140, 160}) {
    // Sent directly, so the event loop does not turn between the moves. Columns 100 to 160 give
    // values 50, 60, 70 and 80: four signals, but one step, with 80.
    QMouseEvent move(QEvent::MouseMove, QPointF(column, 448), Area->mapToGlobal(QPointF(column, 448)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Area, &move);
  }
  QCoreApplication::processEvents();
  Release({160, 448});
  ASSERT_EQ(stepped.size(), 1u);
  EXPECT_EQ(stepped[0], Points(2, 80, 7, 120, 12, 230));
  EXPECT_EQ(Moves.size(), 4u);
}

}  // namespace
