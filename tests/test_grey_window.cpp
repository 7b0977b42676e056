// The window's "grey" and "linear" boxes: where they sit, and that every
// area, figure and fitted table is then that of the picture made grey
// before anything else, for every way the window reads a picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BmpBuilder.h"
#include "DemoPicture.h"
#include "GreyPicture.h"
#include "MainForm.h"
#include "WindowFixture.h"

namespace {

// What the window shows of a picture: each view of both areas (the left
// one's original, simple and uniform; the right one's simple, smart, code
// table and difference), the figures, the status line over one pixel, and
// the tables in force.
struct Seen {
  std::vector<Words> Areas;
  std::string Figures, Pointer;
  CodeTables Tables;
  bool operator==(const Seen&) const = default;
};

class GreyWindow : public WindowTest {
protected:
  static constexpr int Width = 1100, Height = 700;
  // Colours in which luma and linear light part, over a picture larger than
  // the areas, so that views differ.
  static std::uint32_t Pixel(int x, int y) {
    return std::uint32_t((x * 7 % 256) << 16 | (y * 5 % 256) << 8 | ((x + y) * 3 % 256));
  }
  static void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
  static void Settle() {
    ProcessEventsUntil([] { return !Form1->Navigation->Views->Busy(); });
  }

  // The picture as a file: in its colours, or made grey beforehand.
  std::string Write(const std::string& name, std::optional<Greying> grey) {
    const std::string path = Folder.filePath(QString::fromStdString(name)).toStdString();
    WriteBmp(path, Width, Height, [grey](int x, int y) {
      return grey ? GreyValue(Pixel(x, y), *grey) * 0x010101u : Pixel(x, y);
    });
    return path;
  }

  static Seen Look() {
    Seen seen;
    for (TSpeedButton* view : {Form1->SpeedButton1, Form1->SpeedButton2, Form1->SpeedButton7}) {
      Click(view);
      seen.Areas.push_back(Shown(Form1->PaintBox1));
    }
    for (TSpeedButton* view : {Form1->SpeedButton3, Form1->SpeedButton4, Form1->SpeedButton5, Form1->SpeedButton6}) {
      Click(view);
      seen.Areas.push_back(Shown(Form1->PaintBox2));
    }
    seen.Figures = Form1->Label8->text().toStdString();
    const QPoint at(300, 200);
    QMouseEvent move(QEvent::MouseMove, at, Form1->PaintBox1->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(Form1->PaintBox1, &move);
    seen.Pointer = Form1->Status->Label9->text().toStdString();
    seen.Tables = Form1->State.Design.Tables;
    return seen;
  }

  // A picture file through every path the window reads pictures by: loaded
  // (its top-left corner), rounded, a 1:1 view elsewhere, Floyd-Steinberg
  // there (the file read again from its first row), the fit view (block
  // means), then "best tables".
  std::vector<Seen> LookThrough(const std::string& path) {
    Form1->Dithers->NoDitherButton->click();
    Click(Form1->Button2);
    Form1->LoadPicture(path);
    Click(Form1->Button3);
    std::vector<Seen> seen{Look()};
    Form1->Navigation->MoveView(300, 150);
    Settle();
    seen.push_back(Look());
    Form1->Dithers->FloydSteinbergButton->click();
    seen.push_back(Look());
    Click(Form1->Navigation->SpeedButton8);
    Settle();
    seen.push_back(Look());
    Click(Form1->Button7);
    seen.push_back(Look());
    EXPECT_TRUE(Messages.empty()) << Messages.front();
    return seen;
  }

  static bool AllGrey(const Words& pixels) { return std::all_of(pixels.begin(), pixels.end(), IsGrey); }

  QTemporaryDir Folder;
};

// Beside the column's buttons, between "load picture" and "round colors":
// off at start, "linear" only to be chosen while "grey" is on; each wide
// enough for its text, inside the client area under a window manager's
// frame, clear of every other control, and reached by Tab after the views'
// buttons.
TEST_F(GreyWindow, TheBoxesSitInTheLeftColumnAndTabReachesThem) {
  const struct {
    QCheckBox* box;
    QRect bounds;
    QString text;
  } boxes[] = {{Form1->GreyBox, {32, 268, 49, 17}, "grey"}, {Form1->GreyLinearBox, {88, 268, 65, 17}, "linear"}};
  for (const auto& b : boxes) {
    ExpectAddedCheckBox(b.box, b.bounds, b.text);
    EXPECT_FALSE(b.box->toolTip().isEmpty()) << b.text.toStdString();
    EXPECT_TRUE(QRect(0, 0, 1257, 588).contains(b.bounds)) << b.text.toStdString();
  }
  EXPECT_TRUE(Form1->GreyBox->isEnabled());
  EXPECT_FALSE(Form1->GreyLinearBox->isEnabled());

  QApplication::setActiveWindow(Form1);
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  Form1->Navigation->SpeedButton8->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Form1->GreyBox);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(Form1->GreyBox->isChecked());
  EXPECT_TRUE(Form1->GreyLinearBox->isEnabled());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Form1->GreyLinearBox);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Form1->PaintBox1);
  // Before any picture the choice is kept for the first one.
  EXPECT_EQ(Form1->State.Picture.Grey, Greying::Luma);
  EXPECT_TRUE(Messages.empty()) << Messages.front();
}

// A colour file with "grey" on shows, measures and fits exactly what the
// same picture made grey beforehand does with "grey" off, by luma and by
// linear light, through every path the window reads it by; and those differ.
TEST_F(GreyWindow, GreyShowsMeasuresAndFitsThePictureMadeGreyBeforehand) {
  const std::string colour = Write("colour.bmp", std::nullopt);
  std::vector<std::vector<Seen>> byWay;
  for (Greying way : {Greying::Luma, Greying::Linear}) {
    SCOPED_TRACE(way == Greying::Linear ? "linear" : "luma");
    Form1->GreyBox->setChecked(false);
    const std::vector<Seen> greyed = LookThrough(Write("greyed.bmp", way));
    Form1->GreyBox->setChecked(true);
    Form1->GreyLinearBox->setChecked(way == Greying::Linear);
    const std::vector<Seen> seen = LookThrough(colour);
    ASSERT_EQ(seen.size(), greyed.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      SCOPED_TRACE(i);
      for (std::size_t area = 0; area < seen[i].Areas.size(); ++area)
        EXPECT_TRUE(seen[i].Areas[area] == greyed[i].Areas[area]) << "area view " << area;
      EXPECT_EQ(seen[i].Figures, greyed[i].Figures);
      EXPECT_EQ(seen[i].Pointer, greyed[i].Pointer);
      EXPECT_EQ(seen[i].Tables, greyed[i].Tables);
      EXPECT_TRUE(AllGrey(seen[i].Areas[0]) && AllGrey(seen[i].Areas[1]) && AllGrey(seen[i].Areas[4]));
    }
    byWay.push_back(seen);
  }
  for (std::size_t i = 0; i < byWay[0].size(); ++i) EXPECT_NE(byWay[0][i].Areas[0], byWay[1][i].Areas[0]) << i;
  // What is copied is what is shown: the fit view's 367 x 234 block means.
  Click(Form1->SpeedButton1);
  Form1->CopyPictureOf(*Form1->PaintBox1);
  const QImage copied = QGuiApplication::clipboard()->image();
  ASSERT_EQ(copied.size(), QSize(367, 234));
  const Words shown = Shown(Form1->PaintBox1);
  for (int y = 0; y < 234; ++y)
    for (int x = 0; x < 367; ++x)
      ASSERT_EQ(copied.pixel(x, y) & 0xFFFFFF, shown[static_cast<std::size_t>(y) * 513 + x]) << x << "," << y;
}

// Switching "grey" on a picture shown makes it grey where it is, a file's
// view or the demo picture, rounds again as a change of the dither does;
// off puts back all that was shown, pixel for pixel.
TEST_F(GreyWindow, SwitchingGreyOnAPictureShownAndOffAgainPutsAllBack) {
  const std::string colour = Write("colour.bmp", std::nullopt), greyed = Write("greyed.bmp", Greying::Linear);
  Form1->LoadPicture(greyed);
  Form1->Navigation->MoveView(300, 150);
  Settle();
  Form1->Dithers->OrderedButton->click();
  Click(Form1->Button3);
  const Seen expected = Look();

  Form1->LoadPicture(colour);
  Form1->Navigation->MoveView(300, 150);
  Settle();
  Click(Form1->Button3);
  const Seen before = Look();
  Form1->GreyLinearBox->setChecked(true);
  EXPECT_EQ(Look(), before) << "linear alone, while grey is off";
  Form1->GreyBox->setChecked(true);
  EXPECT_EQ(Look(), expected);
  Form1->GreyBox->setChecked(false);
  EXPECT_EQ(Look(), before);

  Click(Form1->Button5);
  Click(Form1->Button3);
  const Seen demo = Look();
  Form1->GreyBox->setChecked(true);
  const Seen greyDemo = Look();
  TBitmap made;
  made.SetWidth(513);
  made.SetHeight(513);
  FillDemoPicture(made.Rows());
  for (int y = 0; y < 513; ++y) MakeGrey(made.Rows().Row(y), 513, Greying::Linear);
  EXPECT_EQ(greyDemo.Areas[0], Shown(&made));
  EXPECT_TRUE(AllGrey(greyDemo.Areas[1]) && AllGrey(greyDemo.Areas[4]));
  EXPECT_NE(greyDemo.Figures, demo.Figures);
  Form1->GreyBox->setChecked(false);
  EXPECT_EQ(Look(), demo);
  EXPECT_TRUE(Messages.empty()) << Messages.front();
}

// A file gone since it was loaded cannot be read again: its error, and the
// boxes and the picture stay as they were.
TEST_F(GreyWindow, AFileThatCannotBeReadAgainLeavesAllAsItWas) {
  const std::string colour = Write("colour.bmp", std::nullopt);
  Form1->LoadPicture(colour);
  Click(Form1->Button3);
  const Seen before = Look();
  std::filesystem::remove(colour);
  Form1->GreyBox->setChecked(true);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].rfind("Cannot open file", 0), 0u) << Messages[0];
  EXPECT_FALSE(Form1->GreyBox->isChecked());
  EXPECT_FALSE(Form1->GreyLinearBox->isEnabled());
  EXPECT_EQ(Form1->State.Picture.Grey, std::nullopt);
  EXPECT_EQ(Look(), before);
}

}  // namespace
