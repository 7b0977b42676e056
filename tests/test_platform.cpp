/*
 * Draws and clicks through a form and canvas layer on Qt and compares exact pixels and events. The
 * drawing tests mostly point a TCanvas at a plain array of words, set its pen, brush or font,
 * draw, and then look at which pixels hold a given word. The Platform tests make real forms
 * through Application, gather the messages of errors raised in handlers, and have their forms
 * destroyed after each test. A form must be shown and exposed before a test clicks on its controls
 * or reads its window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <string>
#include <vector>

#include "Controls.h"
#include "Exceptions.h"
#include "Forms.h"
#include "Graphics.h"

namespace {

constexpr std::uint32_t White = 0x00FFFFFF;

// A small 32-bit surface laid out top-down, with its canvas.
struct Surface {
  explicit Surface(int width = 8, int height = 8)
      : Width(width), Height(height), Words(std::size_t(width) * height, White),
        Canvas(Words.data(), width, width, height) {}
  std::uint32_t At(int x, int y) const { return Words[std::size_t(y) * Width + x]; }
  // Goes row by row, so the pairs come out ordered by y, then x, whatever order they were drawn
  // in. The expected lists must be written in that order.
  std::vector<std::pair<int, int>> PixelsOf(std::uint32_t word) const {
    std::vector<std::pair<int, int>> found;
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x)
        if (At(x, y) == word) found.emplace_back(x, y);
    return found;
  }
  // Members are built in this order, and Canvas takes the address of the data in Words, so Words
  // must stay ahead of Canvas and must not be resized afterwards.
  int Width, Height;
  std::vector<std::uint32_t> Words;
  TCanvas Canvas;
};

using Pixels = std::vector<std::pair<int, int>>;

// A colour holds red in its lowest byte, a pixel word holds blue there: 0x0000E0FF has red FF,
// green E0 and blue 00, which gives 0x00FFE000.
TEST(Colours, ArePlatformOrderedAndBecomeRgbWords) {
  EXPECT_EQ(PixelOf(0x0000E0FF), 0x00FFE000u);
  EXPECT_EQ(PixelOf(clBlue), 0x000000FFu);
  EXPECT_EQ(PixelOf(0x00FFE0E0), 0x00E0E0FFu);
}

// A line from (4, 1) to (1, 1) sets x = 4, 3 and 2 and leaves 1 out, so the direction decides
// which end is missing. A line of no length sets nothing.
TEST(LineTo, LeavesOutItsEndPointInEveryDirection) {
  const struct {
    int x0, y0, x1, y1;
    Pixels pixels;
  } cases[] = {
      {1, 1, 4, 1, {{1, 1}, {2, 1}, {3, 1}}},
      {4, 1, 1, 1, {{2, 1}, {3, 1}, {4, 1}}},
      {2, 5, 2, 2, {{2, 3}, {2, 4}, {2, 5}}},
      {2, 2, 2, 5, {{2, 2}, {2, 3}, {2, 4}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
      {3, 3, 3, 3, {}},
  };
  for (const auto& c : cases) {
    Surface surface;
    surface.Canvas.Pen.Color = clBlack;
    surface.Canvas.MoveTo(c.x0, c.y0);
    surface.Canvas.LineTo(c.x1, c.y1);
    EXPECT_EQ(surface.PixelsOf(0), c.pixels) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
  }
}

// The first line leaves (3, 2) out and the second sets it as its start, so the corner has no gap.
// The part left of column 0 and the part below row 7 are dropped.
TEST(LineTo, PolylineSetsEachCornerOnceAndClipsToTheSurface) {
  Surface surface;
  surface.Canvas.Pen.Color = clBlack;
  surface.Canvas.MoveTo(-5, 2);
  surface.Canvas.LineTo(3, 2);
  surface.Canvas.LineTo(3, 20);
  EXPECT_EQ(surface.PixelsOf(0),
            (Pixels{{0, 2}, {1, 2}, {2, 2}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}}));
}

TEST(FillRect, FillsFromLeftTopUpToRightBottomWithASolidBrush) {
  Surface surface;
  surface.Canvas.Brush.Color = clBlack;
  surface.Canvas.FillRect(Rect(1, 2, 3, 4));
  EXPECT_EQ(surface.PixelsOf(0), (Pixels{{1, 2}, {2, 2}, {1, 3}, {2, 3}}));
  surface.Canvas.Brush.Style = bsClear;
  surface.Canvas.FillRect(Rect(0, 0, 8, 8));
  EXPECT_EQ(surface.PixelsOf(0).size(), 4u);
}

TEST(FillRect, ClipsToTheSurface) {
  const struct {
    TRect rect;
    Pixels pixels;
  } cases[] = {
      {Rect(-3, -2, 2, 2), {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {Rect(6, 7, 20, 30), {{6, 7}, {7, 7}}},
      {Rect(-5, 3, 50, 4), {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}}},
      {Rect(8, 0, 12, 8), {}},
      {Rect(5, 5, 3, 7), {}},  // right before left
      {Rect(2, 6, 4, 6), {}},  // no rows
  };
  for (const auto& c : cases) {
    Surface surface;
    surface.Canvas.Brush.Color = clBlack;
    surface.Canvas.FillRect(c.rect);
    EXPECT_EQ(surface.PixelsOf(0), c.pixels)
        << c.rect.Left << "," << c.rect.Top << "," << c.rect.Right << "," << c.rect.Bottom;
  }
}

// The line ends before (4, 4), which leaves two points. With width 2 a point covers itself and the
// pixel before it each way: columns 1 to 3, rows 3 and 4, six pixels in all.
TEST(LineTo, WidePenIsASquareCentredOnEachPoint) {
  const struct {
    int width;
    Pixels pixels;
  } cases[] = {
      // Points (2, 4) and (3, 4); a square of 3 reaches one pixel each way.
      {3, {{1, 3}, {2, 3}, {3, 3}, {4, 3}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}},
      // A square of 2 reaches one pixel up and left.
      {2, {{1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}, {3, 4}}},
      {0, {{2, 4}, {3, 4}}},  // taken as 1
  };
  for (const auto& c : cases) {
    Surface surface;
    surface.Canvas.Pen = {clBlack, c.width};
    surface.Canvas.MoveTo(2, 4);
    surface.Canvas.LineTo(4, 4);
    EXPECT_EQ(surface.PixelsOf(0), c.pixels) << "width " << c.width;
  }
}

// The last constructor argument is set in each word the canvas writes. The words start as 0 and
// neither the colours nor the picture have a top byte, so FF there can only come from the canvas.
TEST(TCanvas, EveryOperationSetsTheOpaqueBits) {
  std::vector<std::uint32_t> words(16 * 16, 0);
  TCanvas canvas(words.data(), 16, 16, 16, 0xFF000000u);
  std::uint32_t picture[] = {0x00123456};
  canvas.Brush.Color = 0x00112233;
  canvas.FillRect(Rect(0, 0, 2, 2));
  canvas.Pen = {0x00445566, 1};
  canvas.MoveTo(0, 5);
  canvas.LineTo(3, 5);
  canvas.Pen.Width = 3;
  canvas.MoveTo(8, 8);
  canvas.LineTo(9, 8);
  canvas.Draw(12, 12, PixelRows{picture, 1, 1, 1});
  // Indices are y * 16 + x: (2, 5) is the last pixel of the thin line, and (7, 7) is the upper
  // left corner of the 3-wide square round (8, 8).
  EXPECT_EQ(words[0], 0xFF332211u);
  EXPECT_EQ(words[5 * 16 + 2], 0xFF665544u);
  EXPECT_EQ(words[7 * 16 + 7], 0xFF665544u);
  EXPECT_EQ(words[12 * 16 + 12], 0xFF123456u);
}

TEST(TextOut, TransparentTextChangesOnlyTheCharacters) {
  Surface surface(40, 24);
  surface.Canvas.Brush.Style = bsClear;
  surface.Canvas.Font.Name = "arial";
  surface.Canvas.Font.Height = 16;
  surface.Canvas.Font.Color = clBlue;
  surface.Canvas.TextOut(5, 4, "15");
  const Pixels ink = surface.PixelsOf(PixelOf(clBlue));
  ASSERT_FALSE(ink.empty());
  std::size_t inCell = 0;
  for (auto [x, y] : ink) inCell += x >= 5 && y >= 4 && y < 20;
  EXPECT_EQ(inCell, ink.size()) << "every character pixel lies in the 16-row cell at (5, 4)";
  // Character and white pixels add up to the whole surface, so no blended edge colours are drawn.
  EXPECT_EQ(ink.size() + surface.PixelsOf(White).size(), std::size_t(40 * 24));

  // An opaque brush paints the cell behind the characters.
  Surface opaque(40, 24);
  opaque.Canvas.Brush.Color = clBlack;
  opaque.Canvas.Font = surface.Canvas.Font;
  opaque.Canvas.TextOut(5, 4, "15");
  EXPECT_EQ(opaque.At(5, 4), 0u);
  EXPECT_EQ(opaque.At(5, 19) != White, true);
  EXPECT_EQ(opaque.At(5, 20), White);
}

TEST(Draw, CopiesPixelForPixelClippedAndIgnoresMissingPictures) {
  std::uint32_t picture[] = {0xFF000001, 0x00000002, 0x00000003, 0x00000004};
  Surface surface(3, 3);
  surface.Canvas.Draw(1, 1, PixelRows{picture, 2, 2, 2});
  EXPECT_EQ(surface.At(1, 1), 1u) << "the top byte is not copied";
  EXPECT_EQ(surface.At(2, 1), 2u);
  EXPECT_EQ(surface.At(2, 2), 4u);
  surface.Canvas.Draw(-1, -1, PixelRows{picture, 2, 2, 2});
  EXPECT_EQ(surface.At(0, 0), 4u);
  surface.Canvas.Draw(0, 0, static_cast<const TBitmap*>(nullptr));
  surface.Canvas.Draw(0, 0, PixelRows{});
  EXPECT_EQ(surface.At(0, 0), 4u);
}

TEST(TBitmap, IsWhiteWithRowsBottomUp) {
  TBitmap bitmap;
  bitmap.SetWidth(5);
  bitmap.SetHeight(3);
  const auto row0 = static_cast<std::uint32_t*>(bitmap.ScanLine(0));
  const auto row1 = static_cast<std::uint32_t*>(bitmap.ScanLine(1));
  // Row 0 lies 5 words after row 1 in memory: the rows run bottom-up and have no padding between
  // them.
  EXPECT_EQ(row0 - row1, 5);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(static_cast<std::uint32_t*>(bitmap.ScanLine(y))[x], White);
  bitmap.Canvas().Pen.Color = clBlack;
  bitmap.Canvas().MoveTo(0, 0);
  bitmap.Canvas().LineTo(2, 0);
  EXPECT_EQ(row0[1], 0u) << "canvas row 0 is ScanLine(0)";
  EXPECT_THROW(bitmap.ScanLine(3), ERangeError);
}

// Only the last character counts: '3' is 51 and '.' is 46, so a stop is added; a double quote is
// 34, so none is. Text already ending in a stop, and empty text, stay as they are.
TEST(ErrorBoxText, AddsAFullStopAfterCharactersSortingAfterIt) {
  EXPECT_EQ(ErrorBoxText("Range check error"), "Range check error.");
  EXPECT_EQ(ErrorBoxText("JPEG error #53"), "JPEG error #53.");
  EXPECT_EQ(ErrorBoxText("'7 ' is not a valid integer value"), "'7 ' is not a valid integer value.");
  EXPECT_EQ(ErrorBoxText("Done."), "Done.");
  EXPECT_EQ(ErrorBoxText("Quoted \"x\""), "Quoted \"x\"");
  EXPECT_EQ(ErrorBoxText(""), "");
}

class Platform : public ::testing::Test {
protected:
  void SetUp() override {
    // The handler holds this fixture, and Application outlives it, so TearDown has to clear it.
    Application->OnException = [this](const std::exception& e) { Messages.push_back(e.what()); };
  }
  void TearDown() override {
    Application->DestroyForms();
    Application->OnException = nullptr;
  }
  std::vector<std::string> Messages;
};

TEST_F(Platform, AnErrorInOnCreateIsShownAndTheFormStillExists) {
  // OnCreate is set in the constructor so that it is in place when CreateForm runs it. The error
  // goes to OnException and does not leave CreateForm, so the pointer is still set.
  struct Failing : TForm {
    Failing() {
      OnCreate = [](TObject*) { throw ERangeError(); };
    }
  };
  Failing* form = nullptr;
  Application->CreateForm(form);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Application->MainForm(), form);
  EXPECT_EQ(Messages, std::vector<std::string>{"Range check error"});
}

TEST_F(Platform, HandlersRunThroughTheDefaultErrorHandlerAndAbortIsSilent) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* button = new TButton(form, "go");
  int runs = 0;
  button->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, button);
    // The first click raises an error that is reported, the second an EAbort that leaves no
    // message. Neither escapes click(), or the test would stop there.
    if (++runs == 1) throw EZeroDivide();
    throw EAbort();
  };
  button->click();
  button->click();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(Messages, std::vector<std::string>{"Floating point division by zero"});
}

TEST_F(Platform, SpeedButtonGroupsAreExclusiveAndOnlyClicksFire) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* a = new TSpeedButton(form, "a", {.Tag = 1, .GroupIndex = 1, .Down = true});
  auto* b = new TSpeedButton(form, "b", {.Tag = 2, .GroupIndex = 1});
  auto* other = new TSpeedButton(form, "c", {.Tag = 3, .GroupIndex = 2, .Down = true});
  std::vector<int> clicks;
  for (TSpeedButton* button : {a, b, other})
    button->OnClick = [&](TObject* sender) { clicks.push_back(dynamic_cast<TComponent*>(sender)->Tag); };
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  SetBounds(*a, 0, 0, 40, 20);
  SetBounds(*b, 50, 0, 40, 20);

  b->SetDown(true);
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  EXPECT_TRUE(other->Down()) << "another group is left alone";
  EXPECT_TRUE(clicks.empty()) << "setting Down from code fires nothing";

  // The first click moves the down state from b back to a, the second hits a while it is down.
  // OnClick fires both times, hence {1, 1}.
  QTest::mouseClick(a, Qt::LeftButton);
  QTest::mouseClick(a, Qt::LeftButton);
  EXPECT_TRUE(a->Down()) << "a click on the button that is down leaves it down";
  EXPECT_FALSE(b->Down());
  EXPECT_EQ(clicks, (std::vector<int>{1, 1}));
  EXPECT_EQ(a->focusPolicy(), Qt::NoFocus);
}

// Qt's offscreen platform draws a frame of 2 pixels round a window: like a
// window manager's, it adds to the window, and a control at the bottom right
// of the client area stays whole there. Controls made once the form is up
// take their place at client coordinates too, and OnPaint draws at them.
TEST_F(Platform, AFrameAddsToTheWindowAndLeavesTheClientAreaWhole) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetBounds(40, 30, 300, 200);
  form->OnPaint = [&](TObject*) {
    form->Canvas().Brush.Color = clBlue;
    form->Canvas().FillRect(Rect(290, 150, 300, 160));
  };
  auto* corner = new TLabel(form, "");
  corner->AutoSize = false;
  SetBounds(*corner, 200, 190, 100, 10);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  auto* late = new TButton(form, "late");
  SetBounds(*late, 10, 20, 50, 25);
  // Qt keeps a child added to a visible parent hidden until it is shown.
  late->show();
  QCoreApplication::processEvents();

  const QRect frame = form->frameGeometry();
  ASSERT_GT(frame.width(), form->width()) << "a frame";
  EXPECT_EQ(form->size(), QSize(300, 200));
  EXPECT_EQ(frame.topLeft(), QPoint(40, 30));
  for (QWidget* control : std::initializer_list<QWidget*>{corner, late}) {
    const QRect shown(control->mapTo(form, QPoint(0, 0)), control->size());
    EXPECT_TRUE(form->rect().contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                              << shown.height();
    EXPECT_TRUE(control->isVisible());
  }
  EXPECT_EQ(late->mapTo(form, QPoint(0, 0)), QPoint(10, 20));
  const QImage window = form->grab().toImage();
  // The rectangle leaves out its right and bottom, so (299, 159) is its last pixel and (299, 160)
  // shows the form's own colour.
  EXPECT_EQ(window.pixel(299, 159) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(window.pixel(299, 160) & 0xFFFFFF, PixelOf(clBtnFace));
}

TEST_F(Platform, PaintBoxKeepsWhatWasDrawnAcrossRepaints) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* box = new TPaintBox(form, 20, 10);
  SetBounds(*box, 3, 4, 20, 10);
  form->resize(40, 30);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  // Shown before anything reads or draws on it, then read.
  EXPECT_EQ(form->grab().toImage().pixel(12, 8) & 0xFFFFFF, PixelOf(clBtnFace)) << "the window's colour at start";
  EXPECT_EQ(box->Rows().Row(0)[0] & 0xFFFFFF, PixelOf(clBtnFace)) << "the window's colour at start";
  EXPECT_EQ(box->Rows().Row(9)[19] & 0xFFFFFF, PixelOf(clBtnFace));

  box->Canvas().Brush.Color = clBlue;
  box->Canvas().FillRect(Rect(0, 0, 20, 10));
  // No OnPaint is set, so after hiding, showing and repainting the blue can only come from pixels
  // the box kept.
  form->hide();
  form->show();
  form->repaint();
  const QImage shown = form->grab().toImage();
  // The box covers x 3 to 22 and y 4 to 13, so these are its opposite corners and (2, 4) is just
  // outside.
  EXPECT_EQ(shown.pixel(3, 4) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(shown.pixel(22, 13) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(shown.pixel(2, 4) & 0xFFFFFF, 0xF0F0F0u);
}

}  // namespace
