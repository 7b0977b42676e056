#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRadioButton>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QCursor>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BestTables.h"
#include "BmpBuilder.h"
#include "ChartHandles.h"
#include "CodeChart.h"
#include "CodeTables.h"
#include "JpegBuilder.h"
#include "Dithering.h"
#include "Figures.h"
#include "Histogram.h"
#include "ValueRounding.h"
#include "Exceptions.h"
#include "FigureWords.h"
#include "FiguresText.h"
#include "ProgressDialog.h"
#include "MainForm.h"
#include "PictureFile.h"
#include "WindowCorner.h"
#include "WindowFixture.h"
#include "WorkBuffer.h"
#include "SavingAndCopying.h"
#include "Ssim.h"
#include "PanelLevels.h"
#include "TableFormats.h"
#include "TablesReading.h"
#include "ValueRounding.h"

namespace {

class MainWindow : public WindowTest {
protected:

  // The window's own state: a new one for every test.
  static WindowState& State() { return Form1->State; }
  // What each work picture holds.
  static Words Original() { return Shown(State().Pictures.OriginalRows()); }
  static Words Simple() { return Shown(State().Pictures.SimpleRows()); }
  static Words Smart() { return Shown(State().Pictures.SmartRows()); }
  static Words Difference() { return Shown(State().Pictures.DifferenceRows()); }

  static void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Presses "load picture" and answers the real dialog: a name to type, or
  // an empty one to cancel. Gives the name the dialog offered first.
  std::string LoadThroughDialog(const std::string& typedName) {
    return AnswerFileDialog(typedName, [] { Click(Form1->Button1); });
  }

  // Does what opens a file dialog and answers it as LoadThroughDialog does.
  std::string AnswerFileDialog(const std::string& typedName, const std::function<void()>& open) {
    std::string offered;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // Typing selects the name in the folder's list, and drops the last
      // name from it only once the name field has the keyboard, as it has for
      // a user: wait for that.
      auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(nameField, nullptr);
      ProcessEventsUntil([&] { return nameField->hasFocus(); });
      if (!dialog->selectedFiles().isEmpty()) offered = dialog->selectedFiles().constFirst().toStdString();
      if (typedName.empty()) {
        dialog->reject();
        return;
      }
      nameField->setText(QString::fromStdString(typedName));
      QTest::keyClick(nameField, Qt::Key_Return);
    });
    open();
    return offered;
  }

  QTemporaryDir Folder;
};

TEST_F(MainWindow, ControlsSitWhereTheLayoutPutsThem) {
  const struct {
    QWidget* control;
    QRect bounds;
    QString text;
  } layout[] = {
      {Form1->Label1, {32, 16, 102, 13}, "code switching points"},
      {Form1->Label2, {16, 48, 11, 13}, "x1"},      {Form1->Label3, {16, 88, 11, 13}, "x2"},
      {Form1->Label4, {16, 128, 11, 13}, "x3"},     {Form1->Label5, {96, 48, 11, 13}, "y1"},
      {Form1->Label6, {96, 88, 11, 13}, "y2"},      {Form1->Label7, {96, 128, 11, 13}, "y3"},
      {Form1->Edit1, {32, 48, 49, 21}, "0"},        {Form1->Edit2, {112, 48, 41, 21}, "0"},
      {Form1->Edit3, {32, 88, 49, 21}, "10"},       {Form1->Edit4, {112, 88, 41, 21}, "198"},
      {Form1->Edit5, {32, 128, 49, 21}, "15"},      {Form1->Edit6, {112, 128, 41, 21}, "252"},
      {Form1->Button2, {32, 168, 121, 25}, "make tables"},
      {Form1->Button5, {32, 208, 121, 25}, "demo picture"},
      {Form1->Button1, {32, 240, 121, 25}, "load picture"},
      {Form1->Button3, {32, 288, 121, 25}, "round colors"},
      {Form1->PaintBox1, {176, 48, 513, 513}, ""},  {Form1->PaintBox2, {712, 48, 513, 513}, ""},
      {Form1->SpeedButton1, {176, 16, 105, 22}, "original"},
      {Form1->SpeedButton2, {296, 16, 105, 22}, "simple rounding"},
      {Form1->SpeedButton3, {712, 16, 105, 22}, "simple rounding"},
      {Form1->SpeedButton4, {832, 16, 97, 22}, "smart rounding"},
      {Form1->SpeedButton5, {944, 16, 89, 22}, "code table"},
      // Beyond the original window, in its free space.
      {Form1->Label8, {16, 376, 145, 120}, ""},
      {Form1->SpeedButton6, {1048, 16, 89, 22}, "difference"},
      {Form1->Button6, {32, 336, 121, 25}, "best curve"},
      {Form1->Live->LiveBox, {32, 550, 121, 17}, "live"},
      {Form1->Live->MessageLine, {1072, 568, 153, 17}, ""},
      {Form1->Status->Label9, {16, 590, 1227, 17}, ""},
      {Form1->Dithers->NoDitherButton, {712, 568, 72, 17}, "no dither"},
      {Form1->Dithers->FloydSteinbergButton, {788, 568, 112, 17}, "Floyd–Steinberg"},
      {Form1->Dithers->OrderedButton, {904, 568, 64, 17}, "ordered"},
      {Form1->Dithers->LinearLightBox, {976, 568, 88, 17}, "linear light"},
      {Form1->Button7, {32, 500, 121, 25}, "best tables"},
      {Form1->CheckBox1, {32, 530, 121, 17}, "any x"},
      {Form1->SpeedButton7, {416, 16, 65, 22}, "uniform"},
      {Form1->Navigation->SpeedButton8, {560, 16, 57, 22}, "fit"},
      {Form1->Navigation->SpeedButton9, {624, 16, 57, 22}, "1:1"},
      {Form1->Navigation->Label10, {176, 568, 405, 17}, ""},
  };
  for (const auto& c : layout) {
    const auto* label = dynamic_cast<const TLabel*>(c.control);
    if (label && label->AutoSize) {
      // Labels keep their place and size themselves to their text.
      EXPECT_EQ(c.control->pos(), c.bounds.topLeft()) << c.text.toStdString();
      EXPECT_EQ(c.control->size(), c.control->sizeHint()) << c.text.toStdString();
    } else {
      EXPECT_EQ(c.control->geometry(), c.bounds) << c.text.toStdString();
    }
    QString text;
    if (auto* label = qobject_cast<QLabel*>(c.control)) text = label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(c.control)) text = edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(c.control)) text = button->text();
    EXPECT_EQ(text, c.text);
  }
  EXPECT_FALSE(Form1->Status->Label9->accessibleName().isEmpty());
  EXPECT_EQ(Form1->windowTitle(), "Form1");
  // The offscreen platform's frame adds to the window, round the client area.
  EXPECT_EQ(Form1->frameGeometry().topLeft(), QPoint(194, 122));
  EXPECT_EQ(Form1->size(), QSize(1259, 613));

  const struct {
    TSpeedButton* button;
    int tag, group;
    bool down;
  } views[] = {{Form1->SpeedButton1, 1, 1, true},  {Form1->SpeedButton2, 2, 1, false},
               {Form1->SpeedButton3, 3, 2, true},  {Form1->SpeedButton4, 4, 2, false},
               {Form1->SpeedButton5, 5, 2, false}, {Form1->SpeedButton6, 6, 2, false},
               {Form1->SpeedButton7, 7, 1, false}, {Form1->Navigation->SpeedButton8, 8, 3, false},
               {Form1->Navigation->SpeedButton9, 9, 3, true}};
  for (const auto& v : views) {
    EXPECT_EQ(v.button->Tag, v.tag);
    EXPECT_EQ(v.button->GroupIndex(), v.group);
    EXPECT_EQ(v.button->Down(), v.down) << v.tag;
    // "fit" and "1:1" came later, and Tab reaches them.
    EXPECT_EQ(v.button->focusPolicy(), v.tag >= 8 ? Qt::TabFocus : Qt::NoFocus);
  }
  // Resizing the window moves nothing.
  Form1->resize(700, 400);
  EXPECT_EQ(Form1->PaintBox2->geometry(), QRect(712, 48, 513, 513));
}

TEST_F(MainWindow, TabRunsThroughTheFieldsThenTheButtonsInTheirOwnOrder) {
  QApplication::setActiveWindow(Form1);
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  Form1->Edit1->setFocus();
  std::vector<QWidget*> visited{QApplication::focusWidget()};
  for (int i = 0; i + 1 < 24; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget());
  }
  // "best curve", "live", the dither's controls, the optimum's (with what
  // "best tables" fits under), the views', "grey" ("linear" only while
  // "grey" is on) and the two areas come last, after the original window's order; "fit"
  // and "1:1", one exclusive pair, are one stop. Tab stops at the radio button that is
  // on only, so each of them is visited with its turn on.
  const std::vector<QWidget*> expected{Form1->Edit1,   Form1->Edit2,   Form1->Edit3,   Form1->Edit4,
                                       Form1->Edit5,   Form1->Edit6,   Form1->Button1, Form1->Button2,
                                       Form1->Button3, Form1->Button5, Form1->Button6, Form1->Live->LiveBox,
                                       Form1->Dithers->NoDitherButton, Form1->Dithers->LinearLightBox, Form1->Button7,
                                       Form1->CheckBox1, Form1->CheckBox2, Form1->CheckBox3, Form1->CheckBox4,
                                       Form1->Navigation->SpeedButton8, Form1->GreyBox, Form1->PaintBox1,
                                       Form1->PaintBox2, Form1->Edit1};
  EXPECT_EQ(visited, expected);
  // Behind the one that is on, the three lie in their row's order.
  EXPECT_EQ(Form1->Dithers->NoDitherButton->nextInFocusChain(), Form1->Dithers->FloydSteinbergButton);
  EXPECT_EQ(Form1->Dithers->FloydSteinbergButton->nextInFocusChain(), Form1->Dithers->OrderedButton);
  EXPECT_EQ(Form1->Dithers->OrderedButton->nextInFocusChain(), Form1->Dithers->LinearLightBox);
}

TEST_F(MainWindow, WorkPicturesAreWhiteAndAddressedBottomUp) {
  const WorkPictures& p = State().Pictures;
  const struct {
    TBitmap* picture;
    std::uintptr_t row0, step;
  } pictures[] = {{p.OriginalPicture.get(), p.OrigRow0, p.OrigStep},
                  {p.SimplePicture.get(), p.SimpleRow0, p.SimpleStep},
                  {p.SmartPicture.get(), p.SmartRow0, p.SmartStep},
                  {p.DifferencePicture.get(), p.DifferenceRow0, p.DifferenceStep},
                  {p.UniformPicture.get(), p.UniformRow0, p.UniformStep}};
  for (const auto& p : pictures) {
    ASSERT_NE(p.picture, nullptr);
    EXPECT_EQ(p.picture->Width(), 513);
    EXPECT_EQ(p.picture->Height(), 513);
    EXPECT_EQ(p.step, 2052u);
    EXPECT_EQ(p.row0, reinterpret_cast<std::uintptr_t>(p.picture->ScanLine(0)));
    EXPECT_EQ(p.row0 - 512 * p.step, reinterpret_cast<std::uintptr_t>(p.picture->ScanLine(512)));
    EXPECT_EQ(Shown(p.picture), Words(513 * 513, 0xFFFFFF));
  }
}

TEST_F(MainWindow, FramesLieTwoPixelsOutsideBothDrawingAreas) {
  const QImage window = Form1->grab().toImage();
  const auto colour = [&](int x, int y) { return window.pixel(x, y) & 0xFFFFFF; };
  for (const TPaintBox* box : {Form1->PaintBox1, Form1->PaintBox2}) {
    for (int k = 0; k < 2; ++k) {
      const int xl = box->Left() - 2 + k, yt = box->Top() - 2 + k;
      const int xr = box->Left() + box->Width() + 1 - k, yb = box->Top() + box->Height() + 1 - k;
      for (int x = xl; x <= xr; ++x) {
        EXPECT_EQ(colour(x, yt), 0x000000u) << x << "," << yt;
        EXPECT_EQ(colour(x, yb), 0x808080u) << x << "," << yb;
      }
      for (int y = yt; y <= yb; ++y) {
        EXPECT_EQ(colour(xl, y), y < yb ? 0x000000u : 0x808080u) << xl << "," << y;
        EXPECT_EQ(colour(xr, y), y > yt ? 0x808080u : 0x000000u) << xr << "," << y;
      }
    }
    EXPECT_EQ(colour(box->Left() - 3, box->Top()), 0xF0F0F0u);
    EXPECT_EQ(colour(box->Left(), box->Top()), 0xF0F0F0u) << "the area is empty at start";
  }
  EXPECT_EQ(colour(174, 46), 0x000000u);
  EXPECT_EQ(colour(690, 46), 0x000000u);
  EXPECT_EQ(colour(174, 562), 0x808080u);
  EXPECT_EQ(colour(1226, 562), 0x808080u);
}

TEST_F(MainWindow, TypicalRunShowsChartPatternAndBothRoundings) {
  Click(Form1->Button2);
  EXPECT_TRUE(Form1->SpeedButton5->Down());
  const Words chart = Shown(Form1->PaintBox2);
  EXPECT_EQ(chart[481 * 513 + 51], 0xFFB000u) << "a code-1 bar";

  Click(Form1->Button5);
  EXPECT_EQ(Shown(Form1->PaintBox1), Original());
  EXPECT_EQ(Original()[255 * 513 + 511], 0xFFFF00u);
  const Words chartWithValues = Shown(Form1->PaintBox2);
  EXPECT_NE(chartWithValues, chart) << "the picture's values join the chart";

  Click(Form1->Button3);
  EXPECT_EQ(Shown(Form1->PaintBox2), chartWithValues) << "the chart stays while code table is down";

  Click(Form1->SpeedButton4);
  EXPECT_EQ(Shown(Form1->PaintBox2), Smart());
  Click(Form1->SpeedButton2);
  EXPECT_EQ(Shown(Form1->PaintBox1), Simple());
  EXPECT_EQ(Simple()[0], 0x0F0F0Fu);
  EXPECT_NE(Simple(), Smart());
  EXPECT_TRUE(Messages.empty());

  // A repaint of the window keeps what both areas show.
  const Words left = Shown(Form1->PaintBox1), right = Shown(Form1->PaintBox2);
  Form1->hide();
  Form1->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
  const QImage window = Form1->grab().toImage();
  EXPECT_EQ(window.pixel(176 + 300, 48 + 300) & 0xFFFFFF, left[300 * 513 + 300]);
  EXPECT_EQ(window.pixel(712 + 100, 48 + 500) & 0xFFFFFF, right[500 * 513 + 100]);
}

TEST_F(MainWindow, RoundColorsDrawsTheResultWhoseButtonIsDown) {
  Click(Form1->Button5);
  Click(Form1->Button3);  // "simple rounding" is down on the right at start
  EXPECT_EQ(Shown(Form1->PaintBox2), Simple());
  EXPECT_EQ(Smart(), Words(513 * 513, 0)) << "black before any tables";
  Form1->SpeedButton4->SetDown(true);
  Click(Form1->Button3);
  EXPECT_EQ(Shown(Form1->PaintBox2), Words(513 * 513, 0));
}

TEST_F(MainWindow, DemoPicturePutsOriginalDownAndLeavesTheRightArea) {
  Click(Form1->SpeedButton2);
  EXPECT_TRUE(Form1->SpeedButton2->Down());
  const Words right = Shown(Form1->PaintBox2);
  Click(Form1->Button5);
  EXPECT_TRUE(Form1->SpeedButton1->Down());
  EXPECT_FALSE(Form1->SpeedButton2->Down());
  EXPECT_EQ(Shown(Form1->PaintBox2), right);
}

TEST_F(MainWindow, ViewButtonsActOnTheTagAlone) {
  Click(Form1->Button5);
  Click(Form1->SpeedButton2);  // a white simple rounding: never computed
  EXPECT_EQ(Shown(Form1->PaintBox1), Words(513 * 513, 0xFFFFFF));
  Click(Form1->SpeedButton1);
  Click(Form1->SpeedButton1);  // already down: drawn again
  EXPECT_EQ(Shown(Form1->PaintBox1), Original());

  const Words left = Shown(Form1->PaintBox1), right = Shown(Form1->PaintBox2);
  TButton stranger(Form1, "x");
  // Tags that no view button draws with.
  for (int tag : {0, -1, 10}) {
    stranger.Tag = tag;
    Form1->SpeedButton1Click(&stranger);
  }
  EXPECT_EQ(Shown(Form1->PaintBox1), left);
  EXPECT_EQ(Shown(Form1->PaintBox2), right);
  stranger.Tag = 5;  // the tag decides, not the button
  Form1->SpeedButton1Click(&stranger);
  EXPECT_TRUE(Form1->SpeedButton5->Down());
}

TEST_F(MainWindow, FailingMakeTablesLeavesTablesAndChartAsTheyWere) {
  Click(Form1->Button2);
  const Words chart = Shown(Form1->PaintBox2);
  const WindowDesign before = State().Design;
  Click(Form1->SpeedButton3);
  // A field that is no number, a curve that cannot be fitted, and one whose
  // levels fail only at the last step.
  for (const PointTexts& points : {PointTexts{"abc", "0", "10", "198", "15", "252"},
                                   PointTexts{"10", "0", "10", "198", "10", "252"},
                                   PointTexts{"0", "255", "5", "255", "15", "255"}}) {
    TEdit* fields[] = {Form1->Edit1, Form1->Edit2, Form1->Edit3, Form1->Edit4, Form1->Edit5, Form1->Edit6};
    for (std::size_t i = 0; i < points.size(); ++i) fields[i]->setText(QString::fromStdString(points[i]));
    Click(Form1->Button2);
  }
  EXPECT_EQ(Messages, (std::vector<std::string>{"'abc' is not a valid integer value",
                                                "Invalid floating point operation", "Range check error"}));
  EXPECT_EQ(State().Design.Points, before.Points);
  EXPECT_EQ(State().Design.Tables, before.Tables);
  EXPECT_TRUE(Form1->SpeedButton3->Down()) << "no chart, so code table stays up";
  Click(Form1->SpeedButton5);
  EXPECT_EQ(Shown(Form1->PaintBox2), chart);
}

TEST_F(MainWindow, LoadPictureDrawsTheFileOverTheTopLeftOfTheOriginal) {
  const std::string path = Folder.filePath("small.bmp").toStdString();
  WriteBmp(path, 100, 50, [](int x, int y) { return std::uint32_t(0x102030 + x + 256 * y); });
  Click(Form1->Button5);
  const Words demo = Original();
  Click(Form1->SpeedButton2);

  LoadThroughDialog(path);
  ASSERT_TRUE(Messages.empty()) << Messages.front();
  const Words loaded = Original();
  for (int y = 0; y < 513; ++y)
    for (int x = 0; x < 513; ++x) {
      const std::size_t at = std::size_t(y) * 513 + x;
      ASSERT_EQ(loaded[at], x < 100 && y < 50 ? std::uint32_t(0x102030 + x + 256 * y) : demo[at]) << x << "," << y;
    }
  EXPECT_EQ(Shown(Form1->PaintBox1), loaded);
  EXPECT_TRUE(Form1->SpeedButton1->Down());
  // The next dialog offers the last name; cancelling it changes nothing.
  EXPECT_EQ(LoadThroughDialog(""), path);
  EXPECT_EQ(Original(), loaded);
}

TEST_F(MainWindow, LoadFailuresShowTheirMessageAndChangeNothing) {
  const std::string folder = Folder.path().toStdString();
  std::ofstream(folder + "/empty.jpg");
  std::ofstream(folder + "/notes.txt") << "text";
  std::ofstream(folder + "/short.bmp") << "BM";
  Click(Form1->Button5);
  Click(Form1->SpeedButton2);
  const Words original = Original(), left = Shown(Form1->PaintBox1);

  const struct {
    std::string name, message;
  } failures[] = {
      {"missing.bmp", "Cannot open file \"" + folder + "/missing.bmp\". No such file or directory"},
      {"empty.jpg", "JPEG error #42"},
      {"short.bmp", "Stream read error"},
      {"notes.txt", "Cannot load \"notes.txt\": only .bmp, .jpg and .png pictures can be loaded"},
  };
  for (const auto& failure : failures) {
    Messages.clear();
    LoadThroughDialog(folder + "/" + failure.name);
    EXPECT_EQ(Messages, std::vector<std::string>{failure.message});
    EXPECT_EQ(Original(), original);
    EXPECT_EQ(Shown(Form1->PaintBox1), left);
    EXPECT_TRUE(Form1->SpeedButton2->Down());
  }
}

TEST_F(MainWindow, EmptyBitmapDrawsNothingButShowsTheOriginal) {
  const std::string path = Folder.filePath("empty.BMP").toStdString();
  std::ofstream{path};
  Click(Form1->Button5);
  Click(Form1->SpeedButton2);
  const Words original = Original();
  LoadThroughDialog(path);
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(Original(), original);
  EXPECT_EQ(Shown(Form1->PaintBox1), original);
  EXPECT_TRUE(Form1->SpeedButton1->Down());
}

TEST_F(MainWindow, LongLoadsShowAProgressDialogWhoseCancelStopsThem) {
  {
    ProgressDialog progress(Form1, "Loading the picture…", std::chrono::hours(1));
    EXPECT_TRUE(progress.Callback()(1, 100));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "short loads show nothing";
  }
  ProgressDialog progress(Form1, "Loading the picture…", std::chrono::milliseconds(0));
  const ProgressCallback report = progress.Callback();
  EXPECT_TRUE(report(50, 100));
  auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->value(), 500);
  auto* cancel = dialog->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_FALSE(report(60, 100));
}

// The figures by their definition: the mean of (original - rounded)^2 over
// every channel of every pixel, as PSNR with two decimals.
std::string Psnr(const Words& original, const Words& rounded) {
  double sum = 0;
  for (std::size_t i = 0; i < original.size(); ++i)
    for (int shift : {0, 8, 16}) {
      const int d = int((original[i] >> shift) & 255) - int((rounded[i] >> shift) & 255);
      sum += d * d;
    }
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", 10 * std::log10(255.0 * 255.0 / (sum / (3.0 * original.size()))));
  return text;
}

TEST_F(MainWindow, RoundColorsShowsTheFiguresAndTheDifferenceView) {
  Click(Form1->Button5);
  Click(Form1->Button2);
  Click(Form1->Button3);
  const Words original = Original();
  const std::string simple = Psnr(original, Simple()), smart = Psnr(original, Smart());
  char gain[32];
  std::snprintf(gain, sizeof gain, "%+.2f", std::stod(smart) - std::stod(simple));
  const QStringList lines = Form1->Label8->text().split('\n');
  ASSERT_EQ(lines.size(), 8) << Form1->Label8->text().toStdString();
  EXPECT_EQ(lines[0].toStdString(), "simple  " + simple + " dB");
  EXPECT_EQ(lines[1].toStdString(), "smart  " + smart + " dB");
  // Rounded PSNRs may differ from the rounded gain in the last place.
  EXPECT_TRUE(lines[2].startsWith("gain  ")) << lines[2].toStdString();
  EXPECT_NEAR(lines[2].mid(6).chopped(3).toDouble(), std::stod(gain), 0.011);
  EXPECT_TRUE(lines[3].startsWith("16 levels  ") && lines[3].endsWith(" dB")) << lines[3].toStdString();
  EXPECT_GE(lines[3].mid(11).chopped(3).toDouble(), std::stod(smart)) << "no table beats the optimum";
  // The uniform posterize, made by the same click and shown by its own view.
  Words uniform = original;
  for (std::uint32_t& word : uniform)
    word = std::uint32_t{UniformLevel(std::uint8_t(word >> 16))} << 16 |
           std::uint32_t{UniformLevel(std::uint8_t(word >> 8))} << 8 | UniformLevel(std::uint8_t(word));
  ASSERT_NE(uniform, Simple());
  EXPECT_EQ(lines[4].toStdString(), "uniform  " + Psnr(original, uniform) + " dB");
  Click(Form1->SpeedButton7);
  EXPECT_EQ(Shown(Form1->PaintBox1), uniform);
  EXPECT_TRUE(Form1->SpeedButton7->Down());
  EXPECT_FALSE(Form1->SpeedButton1->Down());
  EXPECT_TRUE(Form1->SpeedButton5->Down()) << "the right group is its own";
  EXPECT_TRUE(Form1->Label8->toolTip().contains("MSE")) << Form1->Label8->toolTip().toStdString();
  EXPECT_TRUE(Form1->Label8->toolTip().contains("16 levels (the optimum without dither)"));

  // The difference view: drawn by its button, and by "round colors" while down.
  const Words difference = Difference();
  EXPECT_NE(difference, Words(513 * 513, 0xFFFFFF)) << "written by round colors";
  Click(Form1->SpeedButton6);
  EXPECT_EQ(Shown(Form1->PaintBox2), difference);
  Form1->Edit4->setText("150");
  Click(Form1->Button2);  // the chart, "code table" down
  Form1->SpeedButton6->SetDown(true);
  Click(Form1->Button3);
  EXPECT_EQ(Shown(Form1->PaintBox2), Difference());
  EXPECT_NE(Difference(), difference);

  // Loading, the demo picture and "make tables" leave the figures as they are.
  const QString figures = Form1->Label8->text();
  Click(Form1->Button5);
  Form1->Edit4->setText("198");
  Click(Form1->Button2);
  EXPECT_EQ(Form1->Label8->text(), figures);
}

// The label's lines after the PSNRs: the SSIM of each rounding as shown.
QStringList SsimLines(const PixelRows& original, const PixelRows& simple, const PixelRows& smart) {
  const std::optional<double> a = MeasureSsim(original, simple).Mean(), b = MeasureSsim(original, smart).Mean();
  return {QString::fromStdString("SSIM simple  " + SsimText(a)), QString::fromStdString("SSIM smart  " + SsimText(b)),
          QString::fromStdString("SSIM gain  " + SsimGainText(a, b))};
}

TEST_F(MainWindow, TheDitherChoiceRoundsBothRoundingsAndTheirFiguresAgainAtOnce) {
  // Before any rounding a choice rounds nothing.
  Click(Form1->Dithers->FloydSteinbergButton);
  EXPECT_EQ(Simple(), Words(513 * 513, 0xFFFFFF));
  EXPECT_EQ(Form1->Label8->text(), "");
  Click(Form1->Dithers->NoDitherButton);
  EXPECT_TRUE(Form1->Dithers->NoDitherButton->isChecked() && !Form1->Dithers->FloydSteinbergButton->isChecked());

  Click(Form1->Button5);
  Click(Form1->Button2);
  Click(Form1->Button3);
  Click(Form1->SpeedButton3);  // the simple rounding on the right
  const Words plainSimple = Simple(), plainSmart = Smart();
  const QStringList plainLines = Form1->Label8->text().split('\n');
  ASSERT_EQ(plainLines.size(), 8);
  const PixelRows original = State().Pictures.OriginalRows();
  EXPECT_EQ(plainLines.mid(5), SsimLines(original, State().Pictures.SimpleRows(), State().Pictures.SmartRows()));

  const struct {
    QAbstractButton* clicked;
    Dither dither;
    DitherLight light;
  } changes[] = {{Form1->Dithers->FloydSteinbergButton, Dither::FloydSteinberg, DitherLight::Srgb},
                 {Form1->Dithers->LinearLightBox, Dither::FloydSteinberg, DitherLight::Linear},
                 {Form1->Dithers->OrderedButton, Dither::Ordered, DitherLight::Linear},
                 {Form1->Dithers->LinearLightBox, Dither::Ordered, DitherLight::Srgb}};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.clicked->text().toStdString());
    Click(change.clicked);  // no "round colors": the change rounds again
    WorkBuffer simple, smart;
    DitherPicture(SimpleRule(), change.dither, change.light, original, simple.Rows());
    DitherPicture(SmartRule(State().Design.Tables), change.dither, change.light, original, smart.Rows());
    ASSERT_EQ(Simple(), Shown(simple.Rows()));
    ASSERT_EQ(Smart(), Shown(smart.Rows()));
    EXPECT_NE(Simple(), plainSimple);
    EXPECT_EQ(Shown(Form1->PaintBox2), Simple()) << "drawn as round colors draws it";

    // The figures are those of the pixels shown.
    const QStringList lines = Form1->Label8->text().split('\n');
    ASSERT_EQ(lines.size(), 8);
    const Words shownOriginal = Original();
    EXPECT_EQ(lines[0].toStdString(), "simple  " + Psnr(shownOriginal, Simple()) + " dB");
    EXPECT_EQ(lines[1].toStdString(), "smart  " + Psnr(shownOriginal, Smart()) + " dB");
    EXPECT_EQ(lines[3], plainLines[3]) << "the optimum knows no dither";
    EXPECT_EQ(lines[4], "plain " + plainLines[4]) << "the uniform reference is never dithered, and says so";
    EXPECT_EQ(lines.mid(5), SsimLines(original, simple.Rows(), smart.Rows()));

    // The difference view: green where smart is closer, red where simple
    // is, black where they tie.
    const Words difference = Difference(), simpleWords = Simple(), smartWords = Smart();
    for (std::size_t i = 0; i < shownOriginal.size(); i += 97) {
      int d = 0;
      for (int shift : {0, 8, 16}) {
        const int o = int((shownOriginal[i] >> shift) & 255), a = int((simpleWords[i] >> shift) & 255),
                  b = int((smartWords[i] >> shift) & 255);
        d += (o - a) * (o - a) - (o - b) * (o - b);
      }
      const std::uint32_t pixel = difference[i];
      ASSERT_EQ(d > 0, pixel > 0 && (pixel & 0xFF00FF) == 0) << i;
      ASSERT_EQ(d < 0, (pixel & 0x00FFFF) == 0 && pixel > 0) << i;
    }
  }

  // Back to none: as before any dither, line for line.
  Click(Form1->Dithers->NoDitherButton);
  EXPECT_EQ(Simple(), plainSimple);
  EXPECT_EQ(Smart(), plainSmart);
  EXPECT_EQ(Form1->Label8->text().split('\n'), plainLines);
}

TEST_F(MainWindow, BestCurveWithoutAnyValidCurveSaysSoAndChangesNothing) {
  Click(Form1->Button5);
  Form1->Edit3->setText("5");
  Form1->Edit5->setText("$5");
  Form1->Edit4->setText("abc");  // the y fields are not read
  Click(Form1->Button6);
  Form1->Edit1->setText("256");
  Click(Form1->Button6);
  EXPECT_EQ(Messages, (std::vector<std::string>{"No curve through x = 0, 5, 5 gives valid tables",
                                                "Range check error"}));
  EXPECT_EQ(Form1->Edit4->text(), "abc");
  EXPECT_EQ(Form1->Label8->text(), "");
  EXPECT_EQ(State().Design.Tables, CodeTables{});
}

// A file dropped on the window loads as if chosen in the dialog; anything
// but one local file is refused at the door.
TEST_F(MainWindow, DroppedPictureFilesLoad) {
  const std::string path = Folder.filePath("dropped.bmp").toStdString();
  WriteBmp(path, 3, 2, [](int x, int y) { return std::uint32_t(0x405060 + x + 16 * y); });
  const auto drag = [](const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
  };
  const auto enter = [&](QMimeData* data) {
    QDragEnterEvent event(QPoint(600, 300), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form1, &event);
    delete data;
    return event.isAccepted();
  };
  EXPECT_TRUE(enter(drag({QUrl::fromLocalFile(QString::fromStdString(path))})));
  EXPECT_FALSE(enter(drag({QUrl("https://example.com/a.bmp")})));
  EXPECT_FALSE(enter(drag({QUrl::fromLocalFile("/a.bmp"), QUrl::fromLocalFile("/b.bmp")})));
  EXPECT_FALSE(enter(new QMimeData));

  std::unique_ptr<QMimeData> data(drag({QUrl::fromLocalFile(QString::fromStdString(path))}));
  QDropEvent drop(QPointF(600, 300), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Form1, &drop);
  QTRY_VERIFY(State().Pictures.OriginalRows().Row(1)[2] % 0x1000000 == 0x405072u);
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(Form1->OpenDialog1->FileName, path);
}

TEST_F(MainWindow, ControlOOpensTheLoadDialog) {
  bool opened = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    opened = dialog != nullptr;
    if (dialog) {
      EXPECT_EQ(dialog->nameFilters().size(), 4);
      EXPECT_TRUE(dialog->nameFilters().constFirst().startsWith("all pictures")) << dialog->nameFilters().constFirst().toStdString();
      dialog->reject();
    }
  });
  QTest::keyClick(Form1, Qt::Key_O, Qt::ControlModifier);
  EXPECT_TRUE(opened);
}

TEST_F(MainWindow, BestCurveMakesTablesAndRoundsByTheCurveItFound) {
  Click(Form1->Button5);
  Click(Form1->Button6);
  ASSERT_TRUE(Messages.empty()) << Messages.front();
  // The demo picture's best curve for x = 0, 10, 15, as the exhaustive
  // search of the quality tests finds it.
  EXPECT_EQ(Form1->Edit2->Text(), "0");
  EXPECT_EQ(Form1->Edit4->Text(), "144");
  EXPECT_EQ(Form1->Edit6->Text(), "246");
  CodeTables expected;
  ASSERT_EQ(TryMakeTables({0, 0, 10, 144, 15, 246}, expected), TableFault::None);
  EXPECT_EQ(State().Design.Tables, expected);
  EXPECT_EQ(State().Design.Points, (CodePoints{0, 0, 10, 144, 15, 246}));
  const QStringList lines = Form1->Label8->text().split('\n');
  ASSERT_EQ(lines.size(), 9);
  EXPECT_EQ(lines[8], "best y  0, 144, 246");
  EXPECT_EQ(lines[1], "smart  33.28 dB");
}

TEST_F(MainWindow, ContextMenusSaveAndCopyWhatTheAreasShow) {
  Click(Form1->Button5);
  Click(Form1->Button2);  // the chart on the right
  Click(Form1->Button3);
  QMenu* left = ContextMenuOf(Form1->PaintBox1);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->actions().size(), 2);
  left->close();
  QMenu* right = ContextMenuOf(Form1->PaintBox2);
  ASSERT_NE(right, nullptr);
  QStringList items;
  for (QAction* action : right->actions()) items << action->text();
  EXPECT_EQ(items,
            (QStringList{"Save picture as…", "Copy picture", "Save tables as…", "Copy tables", "Save codes as…"}));
  right->close();

  const std::string chart = Folder.filePath("chart.png").toStdString();
  AnswerFileDialog(chart, [] { Choose(Form1->PaintBox2, "Save picture as…"); });
  ASSERT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_EQ(LoadCorner(chart).Pixels, Shown(Form1->PaintBox2));

  Choose(Form1->PaintBox1, "Copy picture");
  const QImage copied = QGuiApplication::clipboard()->image();
  ASSERT_EQ(copied.size(), QSize(513, 513));
  EXPECT_EQ(copied.pixel(300, 200) & 0xFFFFFF, Shown(Form1->PaintBox1)[200 * 513 + 300]);
  // The PNG form is the file the writer makes, the same pixels.
  const QImage copiedPng = QImage::fromData(QGuiApplication::clipboard()->mimeData()->data("image/png"), "PNG");
  ASSERT_EQ(copiedPng.size(), QSize(513, 513));
  EXPECT_EQ(copiedPng.convertToFormat(QImage::Format_RGB32), copied.convertToFormat(QImage::Format_RGB32));

  const TableDocument document = WindowTableDocument(State());
  ASSERT_TRUE(document.Figures) << "the figures of the last round colors go along";
  const std::string json = Folder.filePath("tables.json").toStdString();
  AnswerFileDialog(json, [] { Choose(Form1->PaintBox2, "Save tables as…"); });
  std::ifstream saved(json);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), FormatTables(document, TableFormat::Json));
  Choose(Form1->PaintBox2, "Copy tables");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), FormatTables(document, TableFormat::CHeader));

  AnswerFileDialog(Folder.filePath("tables.txt").toStdString(), [] { Choose(Form1->PaintBox2, "Save tables as…"); });
  AnswerFileDialog(Folder.filePath("x.bmp").toStdString(), [] { Choose(Form1->PaintBox1, "Save picture as…"); });
  EXPECT_EQ(Messages, (std::vector<std::string>{"Cannot save \"tables.txt\": tables can be saved as .h, .csv or .json",
                                                "Cannot save \"x.bmp\": pictures can be saved as .png"}));
  EXPECT_FALSE(QFile::exists(Folder.filePath("tables.txt")));
}

TEST_F(MainWindow, TheMenuKeyOpensTheRightAreasMenu) {
  QApplication::setActiveWindow(Form1);
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  QTest::keyClick(Form1, Qt::Key_Menu);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions().size(), 5);  // pictures, tables and codes
  menu->close();
}

// FormDestroy frees the pictures; run again, as closing the window does
// after it, it frees nothing twice, and the handlers then say the pictures
// are missing rather than touch freed memory.
TEST_F(MainWindow, ClosingTheWindowFreesTheWorkPicturesOnce) {
  Form1->FormDestroy(Form1);
  const WorkPictures& p = State().Pictures;
  EXPECT_EQ(p.OriginalPicture, nullptr);
  EXPECT_EQ(p.SimplePicture, nullptr);
  EXPECT_EQ(p.SmartPicture, nullptr);
  EXPECT_EQ(p.DifferencePicture, nullptr);
  EXPECT_EQ(p.UniformPicture, nullptr);
  Click(Form1->Button5);
  EXPECT_EQ(Messages, std::vector<std::string>{"The work pictures could not be created"});
  Application->DestroyForms();
}

// What curvequant-cli says of one file, as JSON.
QJsonObject CliFigures(const std::vector<std::string>& arguments) {
  QStringList list;
  for (const std::string& a : arguments) list << QString::fromStdString(a);
  QProcess cli;
  cli.start(CURVEQUANT_CLI, list);
  EXPECT_TRUE(cli.waitForFinished(60000));
  EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
}

// A picture smaller than the work picture, over the demo pattern: the
// figures and "best curve" are those of the file alone, as curvequant-cli
// gives them, though both roundings still cover the whole area.
TEST_F(MainWindow, FiguresAndBestCurveMeasureTheLastPictureShownAlone) {
  const std::string path = Folder.filePath("small.bmp").toStdString();
  WriteBmp(path, 300, 200, [](int x, int y) { return std::uint32_t(0x010000 * (x % 200) + 0x0101 * ((x + 2 * y) % 160)); });
  Click(Form1->Button5);
  LoadThroughDialog(path);
  Form1->Edit4->setText("150");
  Click(Form1->Button2);
  Click(Form1->Button3);
  ASSERT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_EQ(Smart()[512 * 513 + 512], SmartLevel(State().Design.Tables, 0) * 0x010101u) << "the corner is rounded too";

  const QJsonObject stats = CliFigures({"stats", "--json", "--points", "0,0,10,150,15,252", path})["files"]
                                .toArray()
                                .at(0)
                                .toObject()["figures"]
                                .toObject();
  const RoundingFigures& figures = State().Design.LastFigures->Figures;
  EXPECT_EQ(stats["pixels"].toInteger(), 300 * 200);
  EXPECT_EQ(stats["simple"]["mse"].toDouble(), figures.Simple.Mse());
  EXPECT_EQ(stats["smart"]["mse"].toDouble(), figures.Smart.Mse());
  EXPECT_EQ(stats["bestLevels"]["mse"].toDouble(), figures.BestLevelsMse());
  char smart[64];
  std::snprintf(smart, sizeof smart, "smart  %.2f dB", stats["smart"]["psnr"].toDouble());
  EXPECT_EQ(Form1->Label8->text().split('\n')[1].toStdString(), smart);

  Click(Form1->Button6);
  const QJsonArray best = CliFigures({"best", "--json", "--x", "0,10,15", path})["y"].toArray();
  ASSERT_EQ(best.size(), 3);
  EXPECT_EQ(Form1->Edit2->Text(), std::to_string(best[0].toInt()));
  EXPECT_EQ(Form1->Edit4->Text(), std::to_string(best[1].toInt()));
  EXPECT_EQ(Form1->Edit6->Text(), std::to_string(best[2].toInt()));
}

// After a load or a "make tables" the figures stay, greyed, and say what
// they belong to until "round colors" measures again; a table file then
// carries no figures.
TEST_F(MainWindow, FiguresOfAnotherPictureOrOtherTablesAreMarkedAndNotSaved) {
  const std::string path = Folder.filePath("other.bmp").toStdString();
  WriteBmp(path, 40, 30, [](int x, int y) { return std::uint32_t(0x030507 * (x + y)); });
  const QColor current = Form1->palette().color(QPalette::Active, QPalette::WindowText);
  const QColor greyed = Form1->palette().color(QPalette::Disabled, QPalette::WindowText);
  ASSERT_NE(current, greyed);
  const auto colour = [] { return Form1->Label8->palette().color(QPalette::Active, QPalette::WindowText); };
  const auto note = [] { return Form1->Label8->toolTip().split('\n').constFirst().toStdString(); };
  int saves = 0;
  const auto savedFigures = [&]() -> QJsonValue {
    // A new name each time: the dialog would ask before replacing a file.
    const std::string json = Folder.filePath(QString("tables%1.json").arg(++saves)).toStdString();
    AnswerFileDialog(json, [] { Choose(Form1->PaintBox2, "Save tables as…"); });
    std::ifstream saved(json);
    const std::string text(std::istreambuf_iterator<char>(saved), {});
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object()["figures"];
  };

  Click(Form1->Button5);
  Click(Form1->Button2);
  Click(Form1->Button3);
  QString figures = Form1->Label8->text();
  EXPECT_EQ(colour(), current);
  EXPECT_TRUE(note().starts_with("simple: MSE")) << note();
  EXPECT_TRUE(savedFigures().isObject());
  Click(Form1->Button2);  // the same tables again: the figures still hold
  EXPECT_EQ(colour(), current);

  const struct {
    std::function<void()> change;
    std::string note;
  } changes[] = {
      {[&] { LoadThroughDialog(path); }, "These figures belong to the previous picture."},
      {[] {
         Form1->Edit4->setText("150");
         Click(Form1->Button2);
       },
       "These figures belong to the previous tables."},
      {[] {
         Click(Form1->Button5);
         Form1->Edit4->setText("120");
         Click(Form1->Button2);
       },
       "These figures belong to the previous picture and the previous tables."},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.note);
    c.change();
    ASSERT_TRUE(Messages.empty()) << Messages.front();
    EXPECT_EQ(Form1->Label8->text(), figures) << "the lines stay";
    EXPECT_EQ(colour(), greyed);
    EXPECT_EQ(note(), c.note);
    EXPECT_TRUE(savedFigures().isNull());
    EXPECT_EQ(WindowTableDocument(State()).Figures.has_value(), false);

    Click(Form1->Button3);
    figures = Form1->Label8->text();
    EXPECT_EQ(colour(), current);
    EXPECT_TRUE(note().starts_with("simple: MSE")) << note();
    EXPECT_TRUE(savedFigures().isObject());
  }
}

TEST_F(MainWindow, AreasThatShowNothingDrawnOfferNoPictureToSaveOrCopy) {
  const auto offered = [](TPaintBox* area) {
    QMenu* menu = ContextMenuOf(area);
    EXPECT_NE(menu, nullptr);
    if (!menu) return std::vector<bool>{};
    std::vector<bool> enabled;
    for (QAction* action : menu->actions()) enabled.push_back(action->isEnabled());
    menu->close();
    return enabled;
  };
  EXPECT_EQ(offered(Form1->PaintBox1), (std::vector<bool>{false, false}));
  // The tables always; the codes once there are a picture and tables.
  EXPECT_EQ(offered(Form1->PaintBox2), (std::vector<bool>{false, false, true, true, false}));
  Click(Form1->Button5);
  EXPECT_EQ(offered(Form1->PaintBox1), (std::vector<bool>{true, true}));
  EXPECT_EQ(offered(Form1->PaintBox2), (std::vector<bool>{false, false, true, true, false}));
  Click(Form1->Button2);
  EXPECT_EQ(offered(Form1->PaintBox2), (std::vector<bool>{true, true, true, true, true}));
}

// The pointer over either area: the position and what the tables and both
// rules make of that pixel, each channel's code found as CodeOf finds it.
TEST_F(MainWindow, TheStatusLineGivesTheValuesUnderThePointer) {
  Click(Form1->Button5);
  Form1->Edit4->setText("150");
  Click(Form1->Button2);
  Click(Form1->Button3);
  Click(Form1->SpeedButton3);  // a rounding on the right, not the chart
  const auto move = [](TPaintBox* area, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, area->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(area, &event);
    return Form1->Status->Label9->text().toStdString();
  };
  const CodeTables& tables = State().Design.Tables;
  const WorkPictures& pictures = State().Pictures;
  // A dark corner (values below 8), a ramp, a bright one and the far corner.
  for (const QPoint at : {QPoint(0, 0), QPoint(3, 260), QPoint(120, 37), QPoint(400, 200), QPoint(512, 512)})
    for (TPaintBox* area : {Form1->PaintBox1, Form1->PaintBox2}) {
      const std::uint32_t original = pictures.OriginalRows().Row(at.y())[at.x()];
      const std::uint32_t simple = pictures.SimpleRows().Row(at.y())[at.x()] & 0xFFFFFF;
      const std::uint32_t smart = pictures.SmartRows().Row(at.y())[at.x()] & 0xFFFFFF;
      const auto channels = [](auto value) {
        std::string text;
        for (int shift : {16, 8, 0}) text += (text.empty() ? "" : " ") + std::to_string(static_cast<int>(value(shift)));
        return text;
      };
      const auto byte = [](std::uint32_t word) { return [word](int shift) { return (word >> shift) & 255; }; };
      const std::string codes = channels([&](int shift) {
        const auto v = static_cast<std::uint8_t>(std::max<unsigned>((original >> shift) & 255, 8));
        const std::uint8_t code = CodeOf(tables.SwitchPoints, v);
        EXPECT_EQ(tables.CodeValues[code], (smart >> shift) & 255) << "the code's level is the smart one";
        return code;
      });
      const std::string expected = "x " + std::to_string(at.x()) + " y " + std::to_string(at.y()) +
                                   " · original " + channels(byte(original)) + " · simple " + channels(byte(simple)) +
                                   " · smart " + channels(byte(smart)) + " · codes " + codes;
      EXPECT_EQ(move(area, at), expected);
    }
  // Off the picture, and once the pointer has left: the picture itself.
  EXPECT_EQ(move(Form1->PaintBox1, QPoint(513, 40)), "513 × 513 · demo picture");
  move(Form1->PaintBox2, QPoint(5, 5));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Form1->PaintBox2, &leave);
  EXPECT_EQ(Form1->Status->Label9->text().toStdString(), "513 × 513 · demo picture");
}

// The status line names the picture, tells of the part kept of a large one,
// and carries a load's warnings, which open no box.
TEST_F(MainWindow, TheStatusLineNamesThePictureAndItsWarnings) {
  EXPECT_EQ(Form1->Status->Label9->text(), "");
  const std::string bmp = Folder.filePath("wide.bmp").toStdString();
  WriteBmp(bmp, 700, 20, [](int x, int) { return std::uint32_t(x); });
  LoadThroughDialog(bmp);
  EXPECT_EQ(Form1->Status->Label9->text().toStdString(), "700 × 20 · wide.bmp · the top-left 513 × 20 shown");

  std::vector<std::uint8_t> jpeg = EncodeJpeg({.Width = 160, .Height = 120}, [](int y, std::span<std::uint8_t> row) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 7 + y * y);
  });
  jpeg.resize(jpeg.size() * 3 / 4);
  const std::string cut = Folder.filePath("cut.jpg").toStdString();
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  LoadThroughDialog(cut);
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  // libjpeg's warnings of data that end early, each once.
  EXPECT_EQ(Form1->Status->Label9->text().toStdString(),
            "160 × 120 · cut.jpg · warning: Premature end of JPEG file · warning: Corrupt JPEG data: premature end "
            "of data segment");
}

// Tables whose switching points fall are made, and the status line says
// where they first fall for as long as they are in force.
TEST_F(MainWindow, TheStatusLineSaysWhereTheSwitchingPointsFall) {
  const auto make = [](const std::array<const char*, 6>& points) {
    TEdit* fields[] = {Form1->Edit1, Form1->Edit2, Form1->Edit3, Form1->Edit4, Form1->Edit5, Form1->Edit6};
    for (std::size_t i = 0; i < points.size(); ++i) fields[i]->setText(points[i]);
    Click(Form1->Button2);
    return Form1->Status->Label9->text().toStdString();
  };
  EXPECT_EQ(make({"0", "255", "8", "128", "15", "0"}), "the switching points fall between codes 1 and 2: such tables skip codes");
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_EQ(State().Design.Tables.SwitchPoints[2], 225);
  EXPECT_EQ(make({"0", "0", "10", "200", "15", "100"}),
            "the switching points fall between codes 9 and 10: such tables skip codes");
  Click(Form1->Button5);
  EXPECT_EQ(Form1->Status->Label9->text().toStdString(),
            "513 × 513 · demo picture · the switching points fall between codes 9 and 10: such tables skip codes");
  EXPECT_EQ(make({"0", "0", "10", "198", "15", "252"}), "513 × 513 · demo picture");
}

// "black", "white" and "rising" in the row below the left column: off at
// start, each wide enough for its text, and clear of every other control.
TEST_F(MainWindow, BestTablesConstraintsSitInTheRowBelowTheLeftColumn) {
  const struct {
    QCheckBox* box;
    QRect bounds;
    QString text;
  } boxes[] = {{Form1->CheckBox2, {8, 568, 51, 17}, "black"},
               {Form1->CheckBox3, {63, 568, 51, 17}, "white"},
               {Form1->CheckBox4, {118, 568, 52, 17}, "rising"}};
  for (const auto& b : boxes) {
    ExpectAddedCheckBox(b.box, b.bounds, b.text);
    EXPECT_TRUE(b.box->toolTip().contains("\"best tables\"")) << b.text.toStdString();
  }
}

// "best tables" fits under the constraints checked: the tables the fit
// gives under them, which meet them, where the plain fit does not.
TEST_F(MainWindow, BestTablesFitUnderTheConstraintsChecked) {
  const PixelRows rows = State().Pictures.OriginalRows();
  const std::uint32_t values[] = {2, 5, 9, 60, 61, 130, 200, 201};
  for (int y = 0; y < rows.Height; ++y)
    for (int x = 0; x < rows.Width; ++x)
      rows.Row(y)[x] = values[x % 8] << 16 | values[(x + y) % 8] << 8 | values[y % 8];
  State().Pictures.Content = OriginalContent::Picture;
  const Histogram counts = CountChannels(rows).Pooled();
  const BestTables plain = FindBestTables(counts);
  // Unconstrained, the darkest code is not black, nor the top one white,
  // and the codes no value takes share a level.
  ASSERT_NE(plain.CodeValues[CodeOf(plain.SwitchPoints, 8)], 0);
  ASSERT_NE(plain.CodeValues[15], 255);
  ASSERT_EQ(plain.CodeValues[0], plain.CodeValues[1]);

  const struct {
    bool black, white, rising;
  } cases[] = {{true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.black) + std::to_string(c.white) + std::to_string(c.rising));
    Form1->CheckBox2->setChecked(c.black);
    Form1->CheckBox3->setChecked(c.white);
    Form1->CheckBox4->setChecked(c.rising);
    Click(Form1->Button7);
    ASSERT_TRUE(Messages.empty()) << Messages.front();
    const CodeTables& tables = State().Design.Tables;
    const BestTables best = FindBestTables(counts, {.Black = c.black, .White = c.white, .Rising = c.rising});
    EXPECT_EQ(tables.SwitchPoints, best.SwitchPoints);
    EXPECT_EQ(tables.CodeValues, best.CodeValues);
    EXPECT_EQ(State().Design.Source, TablesSource::Fitted);
    EXPECT_EQ(tables.CodeValues[CodeOf(tables.SwitchPoints, 8)] == 0, c.black);
    EXPECT_EQ(tables.CodeValues[15] == 255, c.white);
    EXPECT_EQ(std::adjacent_find(tables.CodeValues.begin(), tables.CodeValues.end(), std::greater_equal<>()) ==
                  tables.CodeValues.end(),
              c.rising);
  }
}

// A picture of ten values, three of them below 8, which the lookup must give
// one code: the fitted tables, their chart and figures, the table files,
// and "make tables" back to the points.
TEST_F(MainWindow, BestTablesPutTheTablesFittedToThePictureInForce) {
  const PixelRows rows = State().Pictures.OriginalRows();
  const std::uint32_t values[] = {0, 2, 5, 9, 60, 61, 130, 200, 201, 254};
  for (int y = 0; y < rows.Height; ++y)
    for (int x = 0; x < rows.Width; ++x)
      rows.Row(y)[x] = values[x % 10] << 16 | values[(x + y) % 10] << 8 | values[y % 10];
  State().Pictures.Content = OriginalContent::Picture;
  Form1->Live->LiveBox->setChecked(true);
  Click(Form1->Button7);
  ASSERT_TRUE(Messages.empty()) << Messages.front();

  const BestTables best = FindBestTables(CountChannels(rows).Pooled());
  const CodeTables& tables = State().Design.Tables;
  EXPECT_EQ(tables.SwitchPoints, best.SwitchPoints);
  EXPECT_EQ(tables.CodeValues, best.CodeValues);
  EXPECT_EQ(State().Design.Source, TablesSource::Fitted);

  // Bars and no curve; no handles, though live is on and the chart shown.
  TBitmap chart;
  chart.SetWidth(513);
  chart.SetHeight(513);
  const ChannelCounts counts = CountChannels(rows).Pooled();
  DrawCodeChart(chart.Canvas(), tables, ChartCurve::None, &counts);
  EXPECT_EQ(Shown(Form1->PaintBox2), Shown(&chart));
  EXPECT_EQ(Form1->Live->Handles->Use(), HandleUse::Off);

  // Rounded by the fitted tables, with their PSNR as the last figure.
  const Words original = Original();
  Words smart = original;
  for (std::uint32_t& word : smart)
    word = std::uint32_t{SmartLevel(tables, std::uint8_t(word >> 16))} << 16 |
           std::uint32_t{SmartLevel(tables, std::uint8_t(word >> 8))} << 8 | SmartLevel(tables, std::uint8_t(word));
  EXPECT_EQ(Smart(), smart);
  ASSERT_NE(smart, original) << "values below 8 share a level";
  const QStringList lines = Form1->Label8->text().split('\n');
  ASSERT_EQ(lines.size(), 9) << Form1->Label8->text().toStdString();
  EXPECT_EQ(lines[8].toStdString(), "best tables  " + Psnr(original, smart) + " dB");
  EXPECT_EQ(lines[1].toStdString(), "smart  " + Psnr(original, smart) + " dB");

  // The files carry the tables without points or curve.
  const std::string json = Folder.filePath("fitted.json").toStdString();
  AnswerFileDialog(json, [] { Choose(Form1->PaintBox2, "Save tables as…"); });
  ASSERT_TRUE(Messages.empty()) << Messages.front();
  std::ifstream saved(json);
  const std::string text(std::istreambuf_iterator<char>(saved), {});
  EXPECT_NE(text.find("\"points\": null,\n  \"curve\": null,"), std::string::npos) << text;
  EXPECT_EQ(text, FormatTables(WindowTableDocument(State()), TableFormat::Json));
  Choose(Form1->PaintBox2, "Copy tables");
  const std::string header = QGuiApplication::clipboard()->text().toStdString();
  EXPECT_NE(header.find("fitted to the picture"), std::string::npos) << header;
  EXPECT_EQ(header.find("Points:"), std::string::npos) << header;

  // "make tables" goes back to the points, their curve and handles.
  Click(Form1->Button2);
  EXPECT_EQ(State().Design.Source, TablesSource::Points);
  EXPECT_EQ(State().Design.Tables, MakeTables({0, 0, 10, 198, 15, 252}));
  EXPECT_EQ(Form1->Live->Handles->Use(), HandleUse::On);
  DrawCodeChart(chart.Canvas(), State().Design.Tables, ChartCurve::None);
  EXPECT_NE(Shown(Form1->PaintBox2), Shown(&chart)) << "the curve is back";
}

}  // namespace

// The views of a picture larger than the areas: 1100 x 700, each pixel
// telling its own place, so that any region or block mean can be worked out.
class PictureViews : public MainWindow {
protected:
  static constexpr int Width = 1100, Height = 700;
  static std::uint32_t Pixel(int x, int y) {
    return std::uint32_t((x % 256) << 16 | (y % 256) << 8 | (x / 256) << 4 | (y / 256));
  }
  void SetUp() override {
    MainWindow::SetUp();
    Path = Folder.filePath("large.bmp").toStdString();
    WriteBmp(Path, Width, Height, Pixel);
  }

  void Load() {
    Form1->LoadPicture(Path);
    ASSERT_TRUE(Messages.empty()) << Messages.front();
  }
  // Until the window has shown the newest view, or failed to.
  static void Settle() {
    ProcessEventsUntil([] { return !Form1->Navigation->Views->Busy(); });
  }
  static std::string PositionLine() { return Form1->Navigation->Label10->text().toStdString(); }
  static Words ShownRegion() { return Shown(State().ShownRows()); }
  // The picture's 1:1 view at an offset.
  static Words Region(int left, int top) {
    Words words;
    for (int y = top; y < std::min(Height, top + 513); ++y)
      for (int x = left; x < std::min(Width, left + 513); ++x) words.push_back(Pixel(x, y));
    return words;
  }
  static void Key(QWidget* area, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(area, key, modifiers);
    Settle();
  }
  // Presses the left button at `from` and moves through `path` without the
  // event loop turning between the steps, as a fast pointer does.
  static void Drag(QWidget* area, QPoint from, const std::vector<QPoint>& path) {
    QTest::mousePress(area, Qt::LeftButton, {}, from);
    for (QPoint at : path) QTest::mouseMove(area, at);
    QTest::mouseRelease(area, Qt::LeftButton, {}, path.back());
    Settle();
  }

  std::string Path;
};

TEST_F(PictureViews, KeysMoveTheFullSizeViewAndStopAtThePicturesEdges) {
  EXPECT_EQ(PositionLine(), "") << "before any picture";
  Load();
  EXPECT_TRUE(Form1->Navigation->SpeedButton9->Down());
  EXPECT_EQ(PositionLine(), "x 0–513, y 0–513 of 1100 × 700");
  // Each row: the key, then the offset it leads to from the row before.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int left, top;
  } steps[] = {
      {Qt::Key_Right, {}, 16, 0},           {Qt::Key_Down, {}, 16, 16},
      {Qt::Key_PageDown, {}, 16, 187},       // clamped: 700 - 513
      {Qt::Key_PageDown, Qt::ShiftModifier, 272, 187},
      {Qt::Key_End, {}, 587, 187},           {Qt::Key_Right, {}, 587, 187},
      {Qt::Key_Left, {}, 571, 187},          {Qt::Key_PageUp, {}, 571, 0},
      {Qt::Key_Up, {}, 571, 0},              {Qt::Key_PageUp, Qt::ShiftModifier, 315, 0},
      {Qt::Key_Home, {}, 0, 0},
  };
  for (const auto& step : steps) {
    Key(Form1->PaintBox1, step.key, step.modifiers);
    const std::string where = std::to_string(step.left) + "," + std::to_string(step.top);
    EXPECT_EQ(PositionLine(), "x " + std::to_string(step.left) + "–" + std::to_string(step.left + 513) + ", y " +
                                  std::to_string(step.top) + "–" + std::to_string(step.top + 513) + " of 1100 × 700")
        << where;
    ASSERT_EQ(ShownRegion(), Region(step.left, step.top)) << where;
    EXPECT_EQ(Shown(Form1->PaintBox1), Original()) << where;
  }
  // Only a move off the corner says that a part is shown, not the top-left.
  Key(Form1->PaintBox1, Qt::Key_Down);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Form1->PaintBox1, &leave);
  EXPECT_EQ(Form1->Status->Label9->text().toStdString(), "1100 × 700 · large.bmp · a 513 × 513 part shown");
  // The pointer's values are of the picture's own pixel.
  QMouseEvent pointer(QEvent::MouseMove, QPoint(4, 3), Form1->PaintBox1->mapToGlobal(QPoint(4, 3)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Form1->PaintBox1, &pointer);
  EXPECT_TRUE(Form1->Status->Label9->text().startsWith("x 4 y 19 · original 4 19 0 ·")) << Form1->Status->Label9->text().toStdString();
  // An area with the keyboard still gives the menu key to the menus.
  QApplication::setActiveWindow(Form1);
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  Form1->PaintBox1->setFocus();
  QTest::keyClick(Form1->PaintBox1, Qt::Key_Menu);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  menu->close();
  EXPECT_TRUE(Messages.empty());
}

TEST_F(PictureViews, ThePictureFollowsAHandToolDragAndManyStepsMergeIntoOneDecode) {
  Load();
  Key(Form1->PaintBox1, Qt::Key_End);
  Key(Form1->PaintBox1, Qt::Key_Home);
  // A drag of (-200, -100) in three steps shows the region at (200, 100):
  // the first step's decode is under way while the others arrive, so they
  // wait as one, and the first is overtaken.
  const int started = Form1->Navigation->Views->Started();
  Drag(Form1->PaintBox1, {400, 300}, {{390, 290}, {300, 250}, {200, 200}});
  EXPECT_EQ(Form1->Navigation->Views->Started(), started + 2);
  EXPECT_EQ(PositionLine(), "x 200–713, y 100–613 of 1100 × 700");
  EXPECT_EQ(ShownRegion(), Region(200, 100));

  // An open hand over a view that moves, closed while it holds the picture.
  EXPECT_EQ(Form1->PaintBox1->cursor().shape(), Qt::OpenHandCursor);
  QTest::mousePress(Form1->PaintBox1, Qt::LeftButton, {}, {50, 50});
  EXPECT_EQ(Form1->PaintBox1->cursor().shape(), Qt::ClosedHandCursor);
  QTest::mouseRelease(Form1->PaintBox1, Qt::LeftButton, {}, {50, 50});
  EXPECT_EQ(Form1->PaintBox1->cursor().shape(), Qt::OpenHandCursor);

  // Pulled past the edges: clamped there.
  Drag(Form1->PaintBox1, {10, 10}, {{500, 500}});
  EXPECT_EQ(PositionLine(), "x 0–513, y 0–513 of 1100 × 700");
  Drag(Form1->PaintBox1, {500, 500}, {{0, 400}, {-900, -900}});
  EXPECT_EQ(PositionLine(), "x 587–1100, y 187–700 of 1100 × 700");
  EXPECT_EQ(ShownRegion(), Region(587, 187));

  // The right area moves the view too while it shows a rounding, but not
  // while it shows the chart, whose handles a drag takes when "live" is on.
  Click(Form1->Button2);
  Click(Form1->SpeedButton4);
  Drag(Form1->PaintBox2, {100, 100}, {{116, 132}});
  EXPECT_EQ(PositionLine(), "x 571–1084, y 155–668 of 1100 × 700");
  Click(Form1->SpeedButton5);
  const int beforeChart = Form1->Navigation->Views->Started();
  Drag(Form1->PaintBox2, {100, 100}, {{200, 200}});
  QTest::mouseClick(Form1->Live->LiveBox, Qt::LeftButton, {}, {7, 8});
  ASSERT_TRUE(Form1->Live->IsOn());
  const CodePoints points = State().Design.Points;
  const QPoint grip = HandleCentre(points, 1);
  Drag(Form1->PaintBox2, grip, {grip + QPoint(20, 0)});
  EXPECT_NE(State().Design.Points, points) << "the handle moved";
  EXPECT_EQ(Form1->Navigation->Views->Started(), beforeChart);
  EXPECT_EQ(PositionLine(), "x 571–1084, y 155–668 of 1100 × 700");
  EXPECT_TRUE(Messages.empty());
}

// Each shown pixel the mean, half up, of its 3 x 3 block (partial at the
// right and bottom edges); white around them.
TEST_F(PictureViews, FitShowsTheWholePictureAsBlockMeansAnd1to1GoesBackWhereItWas) {
  Load();
  Key(Form1->PaintBox1, Qt::Key_PageDown);
  Click(Form1->Navigation->SpeedButton8);
  Settle();
  EXPECT_TRUE(Form1->Navigation->SpeedButton8->Down());
  EXPECT_FALSE(Form1->Navigation->SpeedButton9->Down());
  EXPECT_EQ(PositionLine(), "x 0–1100, y 0–700 of 1100 × 700, each pixel the mean of 3 × 3");
  const int shownWidth = 367, shownHeight = 234;
  Words expected(513 * 513, 0xFFFFFF);
  for (int by = 0; by < shownHeight; ++by)
    for (int bx = 0; bx < shownWidth; ++bx) {
      std::uint32_t mean = 0;
      for (int shift : {16, 8, 0}) {
        int sum = 0, count = 0;
        for (int y = by * 3; y < std::min(Height, by * 3 + 3); ++y)
          for (int x = bx * 3; x < std::min(Width, bx * 3 + 3); ++x, ++count) sum += (Pixel(x, y) >> shift) & 255;
        mean |= std::uint32_t((2 * sum + count) / (2 * count)) << shift;
      }
      expected[std::size_t(by) * 513 + bx] = mean;
    }
  EXPECT_EQ(Original(), expected);
  EXPECT_EQ(Shown(Form1->PaintBox1), expected);
  EXPECT_EQ(State().ShownRows().Width, shownWidth);
  EXPECT_EQ(State().ShownRows().Height, shownHeight);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Form1->PaintBox1, &leave);
  EXPECT_EQ(Form1->Status->Label9->text().toStdString(), "1100 × 700 · large.bmp · the whole shown as means of 3 × 3");

  // A fit view does not move.
  const int started = Form1->Navigation->Views->Started();
  Key(Form1->PaintBox1, Qt::Key_Right);
  Drag(Form1->PaintBox1, {300, 300}, {{200, 200}});
  EXPECT_EQ(Form1->Navigation->Views->Started(), started);
  EXPECT_EQ(Form1->PaintBox1->cursor().shape(), Qt::ArrowCursor);

  Click(Form1->Navigation->SpeedButton9);
  Settle();
  EXPECT_EQ(PositionLine(), "x 0–513, y 187–700 of 1100 × 700");
  EXPECT_EQ(ShownRegion(), Region(0, 187));

  // A new load starts at 1:1 from the corner, also from fit.
  Click(Form1->Navigation->SpeedButton8);
  Settle();
  Load();
  EXPECT_TRUE(Form1->Navigation->SpeedButton9->Down());
  EXPECT_FALSE(Form1->Navigation->SpeedButton8->Down());
  EXPECT_EQ(PositionLine(), "x 0–513, y 0–513 of 1100 × 700");
  EXPECT_EQ(ShownRegion(), Region(0, 0));
  EXPECT_TRUE(Messages.empty());
}

// Pictures that fit show the same in both views, with nothing to decode.
TEST_F(PictureViews, PicturesThatFitAndTheDemoPictureLookTheSameInBothViews) {
  const std::string small = Folder.filePath("small.bmp").toStdString();
  WriteBmp(small, 300, 200, Pixel);
  Click(Form1->Button5);
  const Words demo = Original();
  Form1->LoadPicture(small);
  const Words loaded = Original();
  const int started = Form1->Navigation->Views->Started();
  Click(Form1->Navigation->SpeedButton8);
  EXPECT_EQ(PositionLine(), "x 0–300, y 0–200 of 300 × 200");
  Key(Form1->PaintBox1, Qt::Key_Down);
  Click(Form1->Navigation->SpeedButton9);
  Key(Form1->PaintBox1, Qt::Key_Down);
  EXPECT_EQ(Original(), loaded);
  EXPECT_EQ(PositionLine(), "x 0–300, y 0–200 of 300 × 200");

  Click(Form1->Button5);
  Click(Form1->Navigation->SpeedButton8);
  Key(Form1->PaintBox1, Qt::Key_PageDown);
  Drag(Form1->PaintBox1, {300, 300}, {{100, 100}});
  EXPECT_EQ(Original(), demo);
  EXPECT_EQ(PositionLine(), "x 0–513, y 0–513 of 513 × 513");
  EXPECT_EQ(Form1->Navigation->Views->Started(), started);
  EXPECT_TRUE(Messages.empty());
}

// A move rounds again, with the dither chosen, once the picture was
// rounded; the figures are of the view and say so.
TEST_F(PictureViews, ARoundingShownFollowsTheView) {
  Load();
  Click(Form1->Button2);
  // Not rounded yet: a move changes no rounding.
  Key(Form1->PaintBox1, Qt::Key_Right);
  EXPECT_EQ(Smart(), Words(513 * 513, 0xFFFFFF));
  EXPECT_EQ(Form1->Label8->text(), "");

  Form1->Dithers->FloydSteinbergButton->setChecked(true);
  QCoreApplication::processEvents();
  Click(Form1->Button3);
  Click(Form1->SpeedButton4);
  Click(Form1->SpeedButton2);
  const Words before = Smart();
  Key(Form1->PaintBox2, Qt::Key_Down);
  EXPECT_EQ(PositionLine(), "x 16–529, y 16–529 of 1100 × 700");
  const Words moved = Smart(), simple = Simple();
  const QString figures = Form1->Label8->text();
  EXPECT_NE(moved, before);
  EXPECT_EQ(Shown(Form1->PaintBox2), moved);
  EXPECT_EQ(Shown(Form1->PaintBox1), simple) << "the left area still shows the simple rounding";
  EXPECT_TRUE(Form1->Label8->toolTip().endsWith("Measured on x 16–529, y 16–529 of 1100 × 700"))
      << Form1->Label8->toolTip().toStdString();
  // As "round colors" would have rounded the view.
  Click(Form1->Button3);
  EXPECT_EQ(Smart(), moved);
  EXPECT_EQ(Simple(), simple);
  EXPECT_EQ(Form1->Label8->text(), figures);

  Click(Form1->Navigation->SpeedButton8);
  Settle();
  EXPECT_TRUE(Form1->Label8->toolTip().endsWith("Measured on x 0–1100, y 0–700 of 1100 × 700, each pixel the mean "
                                                "of 3 × 3"));
  EXPECT_NE(Form1->Label8->text(), figures);

  // Figures of another picture stay that picture's: no rounding on a move.
  Form1->LoadPicture(Path);
  const Words previous = Smart();
  Key(Form1->PaintBox1, Qt::Key_Down);
  EXPECT_EQ(Smart(), previous);
  EXPECT_TRUE(Form1->SpeedButton1->Down()) << "a rounding of another view is not shown beside it";
  EXPECT_TRUE(Form1->Label8->toolTip().startsWith("These figures belong to the previous picture."));
  EXPECT_TRUE(Messages.empty());
}

// The file gone or cut to nothing after its load: one box for a move, a drag
// or "fit", and the view shown stays.
TEST_F(PictureViews, AFailureWhileMovingShowsItsBoxOnceAndKeepsTheView) {
  const struct {
    const char* change;
    std::function<void(const std::string&)> spoil;
    std::string message;
  } spoilings[] = {
      {"removed", [](const std::string& path) { std::remove(path.c_str()); },
       "Cannot open file \"%1\". No such file or directory"},
      {"cut to its first bytes", [](const std::string& path) { std::filesystem::resize_file(path, 2); },
       "Stream read error"},
  };
  for (const auto& spoiling : spoilings) {
    SCOPED_TRACE(spoiling.change);
    Messages.clear();
    WriteBmp(Path, Width, Height, Pixel);
    Load();
    Key(Form1->PaintBox1, Qt::Key_Down);
    spoiling.spoil(Path);
    std::string message = spoiling.message;
    if (const auto at = message.find("%1"); at != std::string::npos) message.replace(at, 2, Path);
    const Words original = Original();

    Key(Form1->PaintBox1, Qt::Key_Down);
    EXPECT_EQ(Messages, std::vector<std::string>{message});
    Drag(Form1->PaintBox1, {300, 300}, {{290, 290}, {200, 250}, {100, 200}});
    EXPECT_EQ(Messages.size(), 2u) << "once for the whole drag";
    Click(Form1->Navigation->SpeedButton8);
    Settle();
    EXPECT_EQ(Messages.size(), 3u);
    EXPECT_TRUE(Form1->Navigation->SpeedButton9->Down()) << "back to the view shown";
    EXPECT_EQ(Original(), original);
    EXPECT_EQ(PositionLine(), "x 0–513, y 16–529 of 1100 × 700");
  }
}

// A file replaced by a smaller picture since its load: the view is of the
// picture as it is now, clamped to it.
TEST_F(PictureViews, AViewOfAFileReplacedSinceItsLoadIsOfThePictureNow) {
  Load();
  Key(Form1->PaintBox1, Qt::Key_End);
  WriteBmp(Path, 800, 600, Pixel);
  Key(Form1->PaintBox1, Qt::Key_Left);
  EXPECT_EQ(PositionLine(), "x 287–800, y 87–600 of 800 × 600");
  Key(Form1->PaintBox1, Qt::Key_Left);
  EXPECT_EQ(PositionLine(), "x 271–784, y 87–600 of 800 × 600");
  EXPECT_EQ(ShownRegion(), [] {
    Words words;
    for (int y = 87; y < 600; ++y)
      for (int x = 271; x < 784; ++x) words.push_back(Pixel(x, y));
    return words;
  }());
  EXPECT_TRUE(Messages.empty());
}

// Each area shows what its pressed button names after every change: the
// left area's simple rounding follows a new dither without a press of its
// button.
TEST_F(MainWindow, TheLeftAreaFollowsEveryChangeOfTheRounding) {
  Click(Form1->Button5);
  Click(Form1->Button2);
  Click(Form1->Button3);
  Click(Form1->SpeedButton2);
  const Words plain = Shown(Form1->PaintBox1);
  for (QAbstractButton* dither : {static_cast<QAbstractButton*>(Form1->Dithers->FloydSteinbergButton),
                                  static_cast<QAbstractButton*>(Form1->Dithers->OrderedButton)}) {
    Click(dither);
    EXPECT_EQ(Shown(Form1->PaintBox1), Simple()) << dither->text().toStdString();
    EXPECT_NE(Shown(Form1->PaintBox1), plain);
  }
  Click(Form1->SpeedButton7);
  Click(Form1->Dithers->NoDitherButton);
  EXPECT_EQ(Shown(Form1->PaintBox1), Shown(State().Pictures.UniformRows()));
}

// "Copy picture" gives the picture shown alone, not what an earlier, larger
// picture left beside it; the chart is given whole.
TEST_F(MainWindow, CopyingGivesTheRegionThePictureCovers) {
  const std::string path = Folder.filePath("small.bmp").toStdString();
  WriteBmp(path, 100, 50, [](int x, int y) { return std::uint32_t(0x102030 + x + 256 * y); });
  Click(Form1->Button5);
  LoadThroughDialog(path);
  Form1->CopyPictureOf(*Form1->PaintBox1);
  const QImage copied = QApplication::clipboard()->image();
  ASSERT_EQ(copied.size(), QSize(100, 50));
  EXPECT_EQ(copied.pixel(99, 49) & 0xFFFFFF, 0x102030u + 99 + 256 * 49);
  Click(Form1->Button2);
  Form1->CopyPictureOf(*Form1->PaintBox2);
  EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(513, 513));
}

// Tables fitted to one picture are not the best of the next: the figures
// say where they came from.
TEST_F(MainWindow, FittedTablesSayWhichPictureTheyWereFittedTo) {
  Click(Form1->Button5);
  Click(Form1->Button7);
  EXPECT_TRUE(Form1->Label8->text().split('\n').last().startsWith("best tables  "));
  const std::string path = Folder.filePath("astronaut.bmp").toStdString();
  WriteBmp(path, 40, 30, [](int x, int y) { return std::uint32_t(0x030201 * (x + y)); });
  LoadThroughDialog(path);
  Click(Form1->Button3);
  EXPECT_EQ(Form1->Label8->text().split('\n').last(), "tables fitted to demo picture");
}

// Every change of the tables in force is one undo step, fitted tables
// included, and an undo puts back exactly what was in force before.
TEST_F(MainWindow, UndoStepsThroughEveryChangeOfTheTablesInForce) {
  Click(Form1->Button5);
  Click(Form1->Button2);
  Form1->Edit4->setText("150");
  Click(Form1->Button2);
  const TablesInForce madeByPoints = State().Design;
  Click(Form1->Button7);
  ASSERT_EQ(State().Design.Source, TablesSource::Fitted);
  QTest::keyClick(Form1, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(static_cast<const TablesInForce&>(State().Design), madeByPoints);
  EXPECT_EQ(Form1->Edit4->Text(), "150");
  QTest::keyClick(Form1, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(State().Design.Points.Y2, 198);
  QTest::keyClick(Form1, Qt::Key_Y, Qt::ControlModifier);
  QTest::keyClick(Form1, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(State().Design.Source, TablesSource::Fitted);
  EXPECT_TRUE(Messages.empty());
}

// The status line shows only what exists: no picture's values over an
// empty area, no smart rounding or codes before there are tables; over the
// chart, the value and the code under the pointer.
TEST_F(MainWindow, TheStatusLineShowsOnlyWhatExists) {
  const auto move = [](TPaintBox* area, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, area->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(area, &event);
    return Form1->Status->Label9->text().toStdString();
  };
  EXPECT_EQ(move(Form1->PaintBox1, QPoint(10, 10)), "");
  Click(Form1->Button5);
  const std::string line = move(Form1->PaintBox1, QPoint(0, 0));
  EXPECT_EQ(line, "x 0 y 0 · original 0 0 0 · simple 15 15 15");
  Click(Form1->Button2);
  const CodeTables& tables = State().Design.Tables;
  for (const int value : {0, 120, 255}) {
    const int code = CodeOf(tables.SwitchPoints, static_cast<std::uint8_t>(value));
    EXPECT_EQ(move(Form1->PaintBox2, QPoint(2 * value + 1, 100)),
              "value " + std::to_string(value) + " · code " + std::to_string(code) + " · level " +
                  std::to_string(tables.CodeValues[static_cast<std::size_t>(code)]));
  }
}

// The view buttons answer keys, which their tooltips tell.
TEST_F(MainWindow, ViewButtonsHaveKeys) {
  Click(Form1->Button5);
  QTest::keyClick(Form1, Qt::Key_6, Qt::ControlModifier);
  EXPECT_TRUE(Form1->SpeedButton5->Down());
  EXPECT_TRUE(Form1->SpeedButton5->toolTip().contains("Ctrl+6")) << Form1->SpeedButton5->toolTip().toStdString();
  QTest::keyClick(Form1, Qt::Key_2, Qt::ControlModifier);
  EXPECT_TRUE(Form1->SpeedButton2->Down());
  EXPECT_EQ(Shown(Form1->PaintBox1), Simple());
}

// A moved view of a large picture, dithered, shows the pixels that
// curvequant-cli writes at the same place for the whole picture.
TEST_F(PictureViews, AMovedViewShowsTheWholePicturesDitheredPixels) {
  Load();
  Form1->Navigation->MoveView(200, 100);
  Settle();
  ASSERT_EQ(PositionLine(), "x 200–713, y 100–613 of 1100 × 700");
  Click(Form1->Button2);
  Click(Form1->Button3);
  const struct {
    QAbstractButton* button;
    const char* name;
  } dithers[] = {{Form1->Dithers->FloydSteinbergButton, "fs"}, {Form1->Dithers->OrderedButton, "ordered"}};
  for (const auto& dither : dithers) {
    SCOPED_TRACE(dither.name);
    Click(dither.button);
    ASSERT_TRUE(Messages.empty()) << Messages.front();
    const std::string simple = Folder.filePath("simple.png").toStdString(),
                      smart = Folder.filePath("smart.png").toStdString();
    QProcess cli;
    cli.start(CURVEQUANT_CLI, {"round", "--dither", dither.name, QString::fromStdString(Path), "--simple",
                               QString::fromStdString(simple), "--smart", QString::fromStdString(smart)});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    for (const auto& [file, rows] : {std::pair{simple, State().Pictures.SimpleRows()},
                                     std::pair{smart, State().Pictures.SmartRows()}}) {
      const QImage written(QString::fromStdString(file));
      ASSERT_EQ(written.size(), QSize(Width, Height));
      for (int y = 0; y < 513; ++y)
        for (int x = 0; x < 513; ++x)
          ASSERT_EQ(rows.Row(y)[x] & 0xFFFFFF, written.pixel(200 + x, 100 + y) & 0xFFFFFF) << file << " " << x << "," << y;
    }
  }
}

// "Save tables as…" proposes a tables name, never the picture saved last.
TEST_F(MainWindow, SavingTablesProposesATablesName) {
  Click(Form1->Button5);
  Click(Form1->Button2);
  const std::string picture = Folder.filePath("shown.png").toStdString();
  AnswerFileDialog(picture, [] { Form1->SavePictureOf(*Form1->PaintBox1); });
  ASSERT_TRUE(QFile::exists(QString::fromStdString(picture)));
  const std::string offered = AnswerFileDialog("", [] { Form1->SaveTablesClick(nullptr); });
  EXPECT_EQ(QFileInfo(QString::fromStdString(offered)).fileName(), "tables.h");
  const std::string tables = Folder.filePath("panel.csv").toStdString();
  AnswerFileDialog(tables, [] { Form1->SaveTablesClick(nullptr); });
  EXPECT_EQ(AnswerFileDialog("", [] { Form1->SaveTablesClick(nullptr); }), tables);
  EXPECT_EQ(AnswerFileDialog("", [] { Form1->SavePictureOf(*Form1->PaintBox1); }), picture);
  EXPECT_TRUE(Messages.empty());
}

// The figures' label has no room to spare: the widest lines the window
// writes there still fit it, the points of an any-x search among them.
TEST_F(MainWindow, TheWidestFiguresLinesFitTheirLabel) {
  const QFontMetrics metrics(Form1->Label8->font());
  const CodePoints widest{13, 253, 14, 254, 15, 255};
  EXPECT_EQ(BestPointsLine({0, 0, 10, 198, 15, 252}), "best  0,0  10,198  15,252");
  for (const std::string& line : {BestPointsLine(widest), std::string("plain uniform  99.99 dB"),
                                  std::string("best tables  99.99 dB"), BestCurveLine(255, 255, 255)})
    EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(line)), Form1->Label8->width()) << line;
}

// "open tables…" sits past the chart's view buttons, its text within it;
// like them it takes no Tab stop, and its key opens its dialog.
TEST_F(MainWindow, OpenTablesSitsInTheChartsButtonRowAndHasAKey) {
  EXPECT_EQ(Form1->Button8->geometry(), QRect(1144, 16, 81, 22));
  EXPECT_EQ(Form1->Button8->text(), "open tables…");
  EXPECT_LE(Form1->Button8->fontMetrics().horizontalAdvance(Form1->Button8->text()) + 8, Form1->Button8->width());
  EXPECT_EQ(Form1->Button8->focusPolicy(), Qt::NoFocus);
  bool opened = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    opened = dialog != nullptr;
    if (dialog) {
      EXPECT_TRUE(dialog->nameFilters().constFirst().startsWith("tables")) << dialog->nameFilters().constFirst().toStdString();
      dialog->reject();
    }
  });
  QTest::keyClick(Form1, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(opened);
}

namespace {

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Each channel by the tables' smart level.
Words SmartOf(const Words& original, const CodeTables& tables) {
  Words smart = original;
  for (std::uint32_t& word : smart)
    word = std::uint32_t{SmartLevel(tables, std::uint8_t(word >> 16))} << 16 |
           std::uint32_t{SmartLevel(tables, std::uint8_t(word >> 8))} << 8 | SmartLevel(tables, std::uint8_t(word));
  return smart;
}

}  // namespace

// A file's tables become the tables in force as one undo step: levels alone
// as bars, rounded at once and named in the figures; points in the fields
// and the curve. A file dropped on the chart does the same.
TEST_F(MainWindow, OpenedTablesComeIntoForceAsOneUndoStep) {
  const CodeTable levels{3, 9, 20, 24, 40, 41, 70, 90, 120, 130, 150, 180, 200, 222, 240, 250};
  const std::string levelsFile = Folder.filePath("panel.json").toStdString();
  std::string levelsJson = "{\"codeValues\": [3, 9, 20, 24, 40, 41, 70, 90, 120, 130, 150, 180, 200, 222, 240, 250]}";
  WriteText(levelsFile, levelsJson);
  const CodePoints points{0, 0, 5, 200, 15, 100};
  const std::string pointsFile = Folder.filePath("rise.h").toStdString();
  WriteText(pointsFile, FormatTables({points, MakeTables(points), std::nullopt}, TableFormat::CHeader));

  Click(Form1->Button5);
  Click(Form1->Button2);
  Click(Form1->Button3);
  const TablesInForce madeByPoints = State().Design;

  AnswerFileDialog(levelsFile, [] { Click(Form1->Button8); });
  ASSERT_TRUE(Messages.empty()) << Messages.front();
  const CodeTables fromLevels = TablesFromLevels(levels, NearestIn::Values);
  EXPECT_EQ(State().Design.Tables, fromLevels);
  EXPECT_EQ(State().Design.Source, TablesSource::File);
  EXPECT_EQ(State().Design.Points, madeByPoints.Points);
  EXPECT_EQ(Form1->Edit4->Text(), "198");
  // Bars alone, with the picture's values behind them.
  TBitmap chart;
  chart.SetWidth(513);
  chart.SetHeight(513);
  const ChannelCounts counts = CountChannels(State().ShownRows()).Pooled();
  DrawCodeChart(chart.Canvas(), fromLevels, ChartCurve::None, &counts);
  EXPECT_EQ(Shown(Form1->PaintBox2), Shown(&chart));
  EXPECT_EQ(Smart(), SmartOf(Original(), fromLevels));
  EXPECT_EQ(Form1->Label8->text().split('\n').last(), "tables from panel.json");

  // The keys reach the window once the dialog has given it back the focus.
  QApplication::setActiveWindow(Form1);
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  QTest::keyClick(Form1, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(static_cast<const TablesInForce&>(State().Design), madeByPoints);
  QTest::keyClick(Form1, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(State().Design.Tables, fromLevels);

  // With "linear light", the nearest level is the nearest in light.
  Form1->Dithers->LinearLightBox->setChecked(true);
  AnswerFileDialog(levelsFile, [] { Click(Form1->Button8); });
  EXPECT_EQ(State().Design.Tables, TablesFromLevels(levels, NearestIn::LinearLight));
  Form1->Dithers->LinearLightBox->setChecked(false);

  // Dropped on the chart: points, shown in the fields and drawn as a curve.
  std::unique_ptr<QMimeData> data(new QMimeData);
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString(pointsFile))});
  QDragEnterEvent enter(QPoint(900, 300), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Form1, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(900, 300), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Form1, &drop);
  ProcessEventsUntil([&] { return State().Design.Source == TablesSource::Points || !Messages.empty(); },
                     std::chrono::seconds(10));
  ASSERT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_EQ(State().Design.Points, points);
  EXPECT_EQ(State().Design.Tables, MakeTables(points));
  const QStringList fields{Form1->Edit1->Text().c_str(), Form1->Edit2->Text().c_str(), Form1->Edit3->Text().c_str(),
                           Form1->Edit4->Text().c_str(), Form1->Edit5->Text().c_str(), Form1->Edit6->Text().c_str()};
  EXPECT_EQ(fields, (QStringList{"0", "0", "5", "200", "15", "100"}));
  DrawDesignChart(chart.Canvas(), State().Design, &counts);
  EXPECT_EQ(Shown(Form1->PaintBox2), Shown(&chart));
  EXPECT_EQ(Smart(), SmartOf(Original(), MakeTables(points)));
  // The next "open tables…" starts from the file dropped.
  EXPECT_EQ(Form1->OpenDialog2->FileName, pointsFile);
}

// What "Save tables as…" writes opens again as the same tables and gives
// the same figures, in every format; a C header takes the prefix asked for.
namespace {

// Answers the prefix dialog that saving C asks with the text, once that
// dialog is in front (the file dialog before it may take a while to go), for
// as long as it lives.
class PrefixAnswer {
public:
  explicit PrefixAnswer(const QString& prefix) {
    QObject::connect(&Poll, &QTimer::timeout, [this, prefix] {
      if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
        Poll.stop();
        dialog->setTextValue(prefix);
        dialog->accept();
      }
    });
    Poll.start(10);
  }

private:
  QTimer Poll;
};

}  // namespace

TEST_F(MainWindow, SavedTablesOpenAgainAsTheSameTablesAndFigures) {
  Click(Form1->Button5);
  Click(Form1->Button7);  // fitted tables, no points
  const TablesInForce fitted = State().Design;
  const QString figures = Form1->Label8->text();
  for (const char* name : {"fitted.json", "fitted.csv", "fitted.h"}) {
    SCOPED_TRACE(name);
    const std::string path = Folder.filePath(name).toStdString();
    std::optional<PrefixAnswer> prefix;
    if (std::string(name).ends_with(".h")) prefix.emplace("oled");
    AnswerFileDialog(path, [] { Choose(Form1->PaintBox2, "Save tables as…"); });
    ASSERT_TRUE(Messages.empty()) << Messages.front();
    Click(Form1->Button2);  // other tables in between
    AnswerFileDialog(path, [] { Click(Form1->Button8); });
    ASSERT_TRUE(Messages.empty()) << Messages.front();
    EXPECT_EQ(State().Design.Tables, fitted.Tables);
    EXPECT_EQ(State().Design.Source, TablesSource::File);
    // The same figures; the last line names the file, not the fit.
    const QStringList before = figures.split('\n'), after = Form1->Label8->text().split('\n');
    EXPECT_EQ(after.mid(0, after.size() - 1), before.mid(0, before.size() - 1));
    EXPECT_EQ(after.last().toStdString(), std::string("tables from ") + name);
  }
  std::ifstream header(Folder.filePath("fitted.h").toStdString());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(header), {}),
            FormatTables(WindowTableDocument(State()), TableFormat::CHeader, "oled"));

  // A prefix that is no C identifier saves nothing.
  const PrefixAnswer prefix("2oled");
  AnswerFileDialog(Folder.filePath("bad.h").toStdString(), [] { Choose(Form1->PaintBox2, "Save tables as…"); });
  EXPECT_EQ(Messages, std::vector<std::string>{"Cannot save \"bad.h\": the prefix \"2oled\" is no C identifier "
                                               "(letters, digits and _, not first a digit)"});
  EXPECT_FALSE(QFile::exists(Folder.filePath("bad.h")));
}

// A file that holds no tables gives one message naming it and the line or
// key, and the window keeps its tables, chart and pictures.
TEST_F(MainWindow, ABadTablesFileSaysWhereAndChangesNothing) {
  const std::string folder = Folder.path().toStdString();
  const std::string json = FormatTables({CodePoints{0, 0, 10, 198, 15, 252}, MakeTables({0, 0, 10, 198, 15, 252}),
                                         std::nullopt},
                                        TableFormat::Json);
  WriteText(folder + "/picture.json", "\x89PNG\r\n");
  WriteText(folder + "/short.json", std::string(json).replace(json.find("[0, 25, "), 8, "[25, "));
  WriteText(folder + "/wide.csv", "code,switching point,level\n0,0,300\n");
  WriteText(folder + "/large.h", std::string(MaxTablesFileBytes + 1, ' '));
  Click(Form1->Button5);
  Click(Form1->Button2);
  Form1->Edit4->setText("150");
  Click(Form1->Button2);
  Click(Form1->Button3);
  const TablesInForce before = State().Design;
  const Words chart = Shown(Form1->PaintBox2), smart = Smart();
  const QString figures = Form1->Label8->text();

  const struct {
    std::string name, message;
  } failures[] = {
      {"missing.json", "Cannot open file \"" + folder + "/missing.json\". No such file or directory"},
      {"picture.json", "Cannot read tables from \"picture.json\": not a tables file (JSON, CSV or C header)"},
      {"short.json", "Cannot read tables from \"short.json\": key \"switchPoints\" has 15 entries, not 16"},
      {"wide.csv", "Cannot read tables from \"wide.csv\": line 2: level 300 is outside 0 to 255"},
      {"large.h", "Cannot read tables from \"large.h\": over 1 MiB, too large to be a tables file"},
  };
  for (const auto& failure : failures) {
    Messages.clear();
    AnswerFileDialog(folder + "/" + failure.name, [] { Click(Form1->Button8); });
    EXPECT_EQ(Messages, std::vector<std::string>{failure.message});
    EXPECT_EQ(static_cast<const TablesInForce&>(State().Design), before);
    EXPECT_EQ(Form1->Edit4->Text(), "150");
    EXPECT_EQ(Shown(Form1->PaintBox2), chart);
    EXPECT_EQ(Smart(), smart);
    EXPECT_EQ(Form1->Label8->text(), figures);
  }
  // Nothing went into the history: one undo goes back to 198.
  QApplication::setActiveWindow(Form1);
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  QTest::keyClick(Form1, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(State().Design.Points.Y2, 198);
}

// The zoom steps of a picture larger than the areas: both areas show the
// same region, each picture pixel a square, cut from the 1:1 pixels the
// window holds while the region lies in them.
class ZoomedViews : public PictureViews {
protected:
  // What an area shows of the picture's pixels at a zoom from (left, top):
  // each a zoom x zoom square, white past the picture's edge.
  template <class PixelOf>
  static Words Magnified(PixelOf pixel, int width, int height, int left, int top, int zoom) {
    Words words;
    for (int y = 0; y < 513; ++y)
      for (int x = 0; x < 513; ++x) {
        const int px = left + x / zoom, py = top + y / zoom;
        words.push_back(px < width && py < height ? pixel(px, py) : 0xFFFFFF);
      }
    return words;
  }
  static Words MagnifiedPicture(int left, int top, int zoom) {
    return Magnified(Pixel, Width, Height, left, top, zoom);
  }
  static const PictureView& View() { return State().Picture.View; }
  static void ChooseZoom(int zoom) {
    const int index = Form1->Navigation->ZoomBox->findText(QString::number(zoom) + ":1");
    ASSERT_GE(index, 0);
    Form1->Navigation->ZoomBox->activated(index);
    Settle();
  }
  static void CtrlWheel(QWidget* area, QPoint at, int notches) {
    QWheelEvent wheel(at, area->mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &wheel);
    Settle();
  }
  // The picture's rows of both roundings, as the left area shows simple and
  // the right one smart.
  void RoundAndShowBoth() {
    Click(Form1->Button2);
    Click(Form1->Button3);
    Click(Form1->SpeedButton2);
    Click(Form1->SpeedButton4);
    ASSERT_TRUE(Messages.empty()) << Messages.front();
  }
  // A work picture's pixels at a zoom, as an area shows them: the view's
  // part of the held pixels, magnified.
  static Words MagnifiedWork(const PixelRows& work, int zoom) {
    const ShownPicture& picture = State().Picture;
    const auto held = [&](int x, int y) {
      const int workX = x - picture.Held.Left, workY = y - picture.Held.Top;
      // A pixel the window does not hold: no area may show it.
      if (workX < 0 || workY < 0 || workX >= 513 || workY >= 513) return 0x123456u;
      return work.Row(workY)[workX] & 0xFFFFFF;
    };
    return Magnified(held, picture.Width, picture.Height, picture.View.Left, picture.View.Top, zoom);
  }
};

TEST_F(ZoomedViews, EachZoomStepShowsThePicturesPixelsAsSquaresInBothAreas) {
  Load();
  Form1->Navigation->MoveView(200, 100);
  Settle();
  RoundAndShowBoth();
  Click(Form1->SpeedButton1);
  const int decodes = Form1->Navigation->Views->Started();
  // Each step from 1:1 at (200, 100) keeps the pixel at the area's centre,
  // (456, 356), in place; each region lies in the 1:1 pixels held.
  const struct {
    int zoom, left, top;
    const char* position;
  } steps[] = {{2, 328, 228, "x 328–584, y 228–484 of 1100 × 700 at 2:1"},
               {4, 392, 292, "x 392–520, y 292–420 of 1100 × 700 at 4:1"},
               {8, 424, 324, "x 424–488, y 324–388 of 1100 × 700 at 8:1"},
               {16, 440, 340, "x 440–472, y 340–372 of 1100 × 700 at 16:1"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.zoom);
    ChooseZoom(step.zoom);
    EXPECT_EQ(View(), (PictureView{ViewScale::Full, step.left, step.top, step.zoom}));
    EXPECT_EQ(PositionLine(), step.position);
    EXPECT_EQ(Form1->Navigation->ZoomBox->currentText().toStdString(), std::to_string(step.zoom) + ":1");
    EXPECT_FALSE(Form1->Navigation->SpeedButton8->Down());
    EXPECT_FALSE(Form1->Navigation->SpeedButton9->Down());
    EXPECT_EQ(Shown(Form1->PaintBox1), MagnifiedPicture(step.left, step.top, step.zoom));
    EXPECT_EQ(Shown(Form1->PaintBox2), MagnifiedWork(State().Pictures.SmartRows(), step.zoom));
    EXPECT_NE(Shown(Form1->PaintBox2), Shown(Form1->PaintBox1));
    Click(Form1->Navigation->SpeedButton9);
    EXPECT_EQ(PositionLine(), "x 200–713, y 100–613 of 1100 × 700") << "back round the same centre";
    EXPECT_EQ(Shown(Form1->PaintBox1), Region(200, 100));
  }
  EXPECT_EQ(Form1->Navigation->Views->Started(), decodes) << "no step decoded the file again";
  EXPECT_EQ(Form1->Navigation->ZoomBox->currentIndex(), -1);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(ZoomedViews, TheHandToolAndKeysMoveBothAreasInPicturePixelsAt8To1) {
  Load();
  RoundAndShowBoth();
  ChooseZoom(8);
  ASSERT_EQ(View(), (PictureView{ViewScale::Full, 224, 224, 8}));
  // 160 by 80 of the area's pixels are 20 by 10 of the picture's.
  Drag(Form1->PaintBox1, {300, 300}, {{250, 280}, {140, 220}});
  EXPECT_EQ(View(), (PictureView{ViewScale::Full, 244, 234, 8}));
  EXPECT_EQ(Shown(Form1->PaintBox1), MagnifiedWork(State().Pictures.SimpleRows(), 8));
  EXPECT_EQ(Shown(Form1->PaintBox2), MagnifiedWork(State().Pictures.SmartRows(), 8));
  // A key moves 16 of the area's pixels, a page 256; End reaches the far
  // corner, where the region leaves the pixels held and is decoded again,
  // rounded as the whole picture is.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int left, top;
  } keys[] = {{Qt::Key_Right, {}, 246, 234},  {Qt::Key_Down, {}, 246, 236},
              {Qt::Key_PageDown, {}, 246, 268}, {Qt::Key_PageUp, Qt::ShiftModifier, 214, 268},
              {Qt::Key_End, {}, 1036, 636},   {Qt::Key_Home, {}, 0, 0}};
  for (const auto& k : keys) {
    SCOPED_TRACE(QKeySequence(k.key).toString().toStdString());
    Key(Form1->PaintBox2, k.key, k.modifiers);
    ASSERT_EQ(View(), (PictureView{ViewScale::Full, k.left, k.top, 8}));
    EXPECT_EQ(Shown(Form1->PaintBox1), MagnifiedWork(State().Pictures.SimpleRows(), 8));
    EXPECT_EQ(Shown(Form1->PaintBox2), MagnifiedWork(State().Pictures.SmartRows(), 8));
  }
  // At the far corner the last whole pixels are the picture's last; the
  // sliver past them is white.
  Key(Form1->PaintBox1, Qt::Key_End);
  EXPECT_EQ(PositionLine(), "x 1036–1100, y 636–700 of 1100 × 700 at 8:1");
  Click(Form1->SpeedButton1);
  EXPECT_EQ(Shown(Form1->PaintBox1), MagnifiedPicture(1036, 636, 8));
  EXPECT_EQ(Shown(Form1->PaintBox1)[512 * 513 + 100], 0xFFFFFFu);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(ZoomedViews, CtrlWheelZoomsRoundThePixelUnderThePointer) {
  Load();
  Form1->Navigation->MoveView(200, 100);
  Settle();
  const QPoint at(100, 50);
  QTest::mouseMove(Form1->PaintBox1, at);
  const std::string underPointer = "x 300 y 150 · original ";
  // Each row: the notches, then the view they lead to; the picture pixel
  // under the pointer, (300, 150), stays under it.
  const struct {
    int notches;
    PictureView view;
  } turns[] = {{1, {ViewScale::Full, 250, 125, 2}},
               {1, {ViewScale::Full, 275, 138, 4}},
               {1, {ViewScale::Full, 288, 144, 8}},
               {1, {ViewScale::Full, 294, 147, 16}},
               {1, {ViewScale::Full, 294, 147, 16}},  // no step past 16:1
               {-1, {ViewScale::Full, 288, 144, 8}},
               {-3, {ViewScale::Full, 200, 100, 1}}};
  for (const auto& turn : turns) {
    for (int i = 0; i < std::abs(turn.notches); ++i) CtrlWheel(Form1->PaintBox1, at, turn.notches > 0 ? 1 : -1);
    SCOPED_TRACE(turn.view.Zoom);
    EXPECT_EQ(View(), turn.view);
    QTest::mouseMove(Form1->PaintBox1, at);
    EXPECT_EQ(Form1->Status->Label9->text().toStdString().substr(0, underPointer.size()), underPointer);
    EXPECT_EQ(Shown(Form1->PaintBox1), MagnifiedPicture(turn.view.Left, turn.view.Top, turn.view.Zoom));
  }
  // Out of 1:1, the whole picture; without Ctrl the wheel does not zoom.
  CtrlWheel(Form1->PaintBox1, at, -1);
  EXPECT_EQ(View().Scale, ViewScale::Fit);
  EXPECT_TRUE(Form1->Navigation->SpeedButton8->Down());
  CtrlWheel(Form1->PaintBox1, at, 1);
  EXPECT_EQ(View(), (PictureView{ViewScale::Full, 200, 100, 1})) << "in again round the block's corner";
  QWheelEvent plain(at, Form1->PaintBox1->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Form1->PaintBox1, &plain);
  Settle();
  EXPECT_EQ(View().Zoom, 1);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(ZoomedViews, CtrlPlusAndMinusStepRoundTheCentreAndCtrl0GoesBackTo1To1) {
  Load();
  QApplication::setActiveWindow(Form1);
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  Form1->Edit1->setFocus();
  // Away from the areas, the keys act round the left area's centre.
  QCursor::setPos(Form1->mapToGlobal(QPoint(5, 5)));
  QTest::keyClick(Form1->Edit1, Qt::Key_Equal, Qt::ControlModifier);
  Settle();
  EXPECT_EQ(View(), (PictureView{ViewScale::Full, 128, 128, 2}));
  QTest::keyClick(Form1->Edit1, Qt::Key_Plus, Qt::ControlModifier);
  Settle();
  EXPECT_EQ(View(), (PictureView{ViewScale::Full, 192, 192, 4}));
  QTest::keyClick(Form1->Edit1, Qt::Key_Minus, Qt::ControlModifier);
  Settle();
  EXPECT_EQ(View(), (PictureView{ViewScale::Full, 128, 128, 2}));
  QTest::keyClick(Form1->Edit1, Qt::Key_0, Qt::ControlModifier);
  Settle();
  EXPECT_EQ(View(), (PictureView{ViewScale::Full, 0, 0, 1}));
  EXPECT_TRUE(Form1->Navigation->SpeedButton9->Down());
  EXPECT_EQ(Shown(Form1->PaintBox1), Region(0, 0));
  EXPECT_TRUE(Messages.empty());
}

TEST_F(ZoomedViews, HoldingBOrTheMiddleButtonShowsTheOriginalInBothAreas) {
  Load();
  RoundAndShowBoth();
  ChooseZoom(4);
  const Words simple = Shown(Form1->PaintBox1), smart = Shown(Form1->PaintBox2);
  const Words original = MagnifiedPicture(View().Left, View().Top, 4);
  ASSERT_NE(simple, original);
  const auto statusLine = [] { return Form1->Status->Label9->text().toStdString(); };
  const std::string held = "original (B held)";
  // B over an area, and the middle button over either.
  const std::function<void(bool)> holds[] = {
      [](bool down) {
        down ? QTest::keyPress(Form1->PaintBox1, Qt::Key_B) : QTest::keyRelease(Form1->PaintBox1, Qt::Key_B);
      },
      [](bool down) {
        down ? QTest::mousePress(Form1->PaintBox2, Qt::MiddleButton, {}, {40, 40})
             : QTest::mouseRelease(Form1->PaintBox2, Qt::MiddleButton, {}, {40, 40});
      }};
  Form1->PaintBox1->setFocus();
  for (const auto& hold : holds) {
    hold(true);
    EXPECT_EQ(Shown(Form1->PaintBox1), original);
    EXPECT_EQ(Shown(Form1->PaintBox2), original);
    EXPECT_EQ(statusLine().substr(0, held.size()), held);
    EXPECT_EQ(View().Zoom, 4) << "the same region at the same zoom";
    hold(false);
    EXPECT_EQ(Shown(Form1->PaintBox1), simple);
    EXPECT_EQ(Shown(Form1->PaintBox2), smart);
    EXPECT_EQ(statusLine().find(held), std::string::npos);
  }
  // In a text field B is a letter.
  Form1->Edit1->setFocus();
  QTest::keyPress(Form1->Edit1, Qt::Key_B);
  EXPECT_EQ(Shown(Form1->PaintBox1), simple);
  QTest::keyRelease(Form1->Edit1, Qt::Key_B);
  EXPECT_NE(Form1->Edit1->Text().find('b'), std::string::npos);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(ZoomedViews, TheGridLiesBetweenThePixelsFrom8To1InAColourTheChartNeverUses) {
  Load();
  EXPECT_FALSE(Form1->Navigation->GridBox->isChecked()) << "off at start";
  ChooseZoom(8);
  const Words plain = Shown(Form1->PaintBox1);
  Form1->Navigation->GridBox->click();
  const Words gridded = Shown(Form1->PaintBox1);
  for (int y = 0; y < 513; ++y)
    for (int x = 0; x < 513; ++x) {
      const bool line = x % 8 == 0 || y % 8 == 0;
      ASSERT_EQ(gridded[y * 513 + x], line ? ZoomGridColor : plain[y * 513 + x]) << x << "," << y;
    }
  ChooseZoom(4);
  EXPECT_EQ(Shown(Form1->PaintBox1), MagnifiedPicture(View().Left, View().Top, 4)) << "no grid below 8:1";
  Form1->Navigation->GridBox->click();
  ChooseZoom(16);
  EXPECT_EQ(Shown(Form1->PaintBox1), MagnifiedPicture(View().Left, View().Top, 16));
  // The chart, with the picture's values over it, has no pixel of it.
  Click(Form1->Button2);
  const Words chart = Shown(Form1->PaintBox2);
  EXPECT_EQ(std::count(chart.begin(), chart.end(), ZoomGridColor), 0);
  EXPECT_TRUE(Messages.empty());
}

// A zoomed view of a 1500 x 1000 picture, dithered or not, shows the pixels
// that curvequant-cli writes at the same place for the whole picture: in the
// 1:1 pixels held at the top left, and in a region decoded for the far
// corner.
TEST_F(ZoomedViews, AZoomedViewShowsTheWholePicturesPixelsForEachDither) {
  constexpr int LargeWidth = 1500, LargeHeight = 1000;
  const auto pixel = [](int x, int y) {
    return std::uint32_t((x * 7 + y) % 256 << 16 | (x + 3 * y) % 256 << 8 | (x * y / 97) % 256);
  };
  Path = Folder.filePath("larger.bmp").toStdString();
  WriteBmp(Path, LargeWidth, LargeHeight, pixel);
  Load();
  Form1->Navigation->ZoomTo(8, 228, 114);
  Settle();
  ASSERT_EQ(PositionLine(), "x 200–264, y 100–164 of 1500 × 1000 at 8:1");
  RoundAndShowBoth();
  const struct {
    QAbstractButton* button;
    const char* name;
  } dithers[] = {{Form1->Dithers->NoDitherButton, "none"},
                 {Form1->Dithers->FloydSteinbergButton, "fs"},
                 {Form1->Dithers->OrderedButton, "ordered"}};
  for (const auto& dither : dithers) {
    SCOPED_TRACE(dither.name);
    Click(dither.button);
    const std::string simple = Folder.filePath("simple.png").toStdString(),
                      smart = Folder.filePath("smart.png").toStdString();
    QProcess cli;
    cli.start(CURVEQUANT_CLI, {"round", "--dither", dither.name, QString::fromStdString(Path), "--simple",
                               QString::fromStdString(simple), "--smart", QString::fromStdString(smart)});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QImage simpleWritten(QString::fromStdString(simple)), smartWritten(QString::fromStdString(smart));
    ASSERT_EQ(simpleWritten.size(), QSize(LargeWidth, LargeHeight));
    const auto written = [](const QImage& image) {
      return [&image](int x, int y) { return std::uint32_t(image.pixel(x, y) & 0xFFFFFF); };
    };
    for (int corner = 0; corner < 2; ++corner) {
      SCOPED_TRACE(corner ? "far corner" : "top left");
      Key(Form1->PaintBox1, corner ? Qt::Key_End : Qt::Key_Home);
      ASSERT_TRUE(Messages.empty()) << Messages.front();
      const int left = View().Left, top = View().Top;
      EXPECT_EQ(Shown(Form1->PaintBox1), Magnified(written(simpleWritten), LargeWidth, LargeHeight, left, top, 8));
      EXPECT_EQ(Shown(Form1->PaintBox2), Magnified(written(smartWritten), LargeWidth, LargeHeight, left, top, 8));
    }
  }
  EXPECT_EQ(View(), (PictureView{ViewScale::Full, 1436, 936, 8}));
}

// Once a picture is shown, the code table lies over the histogram of its
// channel values and gives each code's share of them; "values" off brings
// the chart alone back, pixel for pixel.
TEST_F(MainWindow, TheCodeTableShowsThePicturesValuesBehindItsBarsAndEachCodesShare) {
  EXPECT_TRUE(Form1->ValuesBox->isChecked()) << "on at start";
  Click(Form1->Button2);
  const CodeTables tables = State().Design.Tables;
  TBitmap plain;
  plain.SetWidth(513);
  plain.SetHeight(513);
  DrawCodeChart(plain.Canvas(), tables);
  const Words chart = Shown(&plain);
  EXPECT_EQ(Shown(Form1->PaintBox2), chart) << "no picture, no overlays";

  Click(Form1->Button5);
  ChannelCounts counts{};
  for (std::uint32_t word : Original())
    for (int shift : {0, 8, 16}) ++counts[word >> shift & 255];
  const std::uint64_t tallest = *std::max_element(counts.begin(), counts.end());
  const Words shown = Shown(Form1->PaintBox2);
  // The grey fills the chart's white up to each value's height; all else is
  // the chart's, but for the shares at the right end of each code's row.
  for (int y = 0; y < 513; ++y)
    for (int x = 0; x < 513; ++x) {
      if (x >= 440 && y % 32 >= 16) continue;
      const std::uint64_t count = x < 512 ? counts[static_cast<std::size_t>(x / 2)] : 0;
      const int height = count == 0 ? 0 : static_cast<int>(std::max<std::uint64_t>(1, count * 512 / tallest));
      const std::uint32_t under = chart[y * 513 + x];
      ASSERT_EQ(shown[y * 513 + x], under == 0xFFFFFF && 512 - y < height ? ValuesColor : under) << x << "," << y;
    }
  TBitmap expected;
  expected.SetWidth(513);
  expected.SetHeight(513);
  DrawCodeChart(expected.Canvas(), tables, ChartCurve::Drawn, &counts);
  EXPECT_EQ(shown, Shown(&expected));
  // Every code's row has its share; the demo picture takes every code.
  for (int code = 0; code < 16; ++code) {
    int ink = 0;
    for (int y = 496 - 32 * code; y < 512 - 32 * code; ++y)
      for (int x = 440; x < 513; ++x) ink += shown[y * 513 + x] == SharesColor;
    EXPECT_GT(ink, 0) << code;
  }

  Form1->ValuesBox->click();
  EXPECT_EQ(Shown(Form1->PaintBox2), chart) << "the chart alone";
  Form1->ValuesBox->click();
  Click(Form1->SpeedButton3);
  Click(Form1->SpeedButton5);
  EXPECT_EQ(Shown(Form1->PaintBox2), shown) << "switching views keeps them";
  EXPECT_TRUE(Messages.empty());
}

// The zoom steps sit between "uniform" and "fit", "values" and "grid" past
// "difference": in free space, whole, overlapping no other control.
TEST_F(MainWindow, ZoomStepsValuesAndGridSitInFreeSpace) {
  const struct {
    QWidget* control;
    QRect bounds;
  } placed[] = {{Form1->Navigation->ZoomBox, {488, 16, 65, 22}},
                {Form1->ValuesBox, {588, 568, 58, 17}},
                {Form1->Navigation->GridBox, {650, 568, 46, 17}}};
  for (const auto& p : placed) {
    SCOPED_TRACE(p.control->metaObject()->className());
    EXPECT_EQ(p.control->geometry(), p.bounds);
    EXPECT_LE(p.control->sizeHint().width(), p.bounds.width()) << "its text is whole";
    EXPECT_TRUE(QRect(0, 0, 1259, 613).contains(p.bounds));
    for (QObject* child : p.control->parentWidget()->children()) {
      auto* other = qobject_cast<QWidget*>(child);
      if (!other || other == p.control || other->isHidden()) continue;
      EXPECT_FALSE(other->geometry().intersects(p.bounds)) << other->metaObject()->className() << " at "
                                                           << other->x() << "," << other->y();
    }
  }
  QStringList steps;
  for (int i = 0; i < Form1->Navigation->ZoomBox->count(); ++i) steps << Form1->Navigation->ZoomBox->itemText(i);
  EXPECT_EQ(steps, (QStringList{"2:1", "4:1", "8:1", "16:1"}));
  EXPECT_EQ(Form1->ValuesBox->text(), "values");
  EXPECT_EQ(Form1->Navigation->GridBox->text(), "grid");
  // The position line makes room for them and still holds its longest line.
  const std::string longest = PositionLine({.Scale = ViewScale::Fit}, 512, 512, 128, 65535, 65535);
  EXPECT_LE(Form1->Navigation->Label10->fontMetrics().horizontalAdvance(QString::fromStdString(longest)),
            Form1->Navigation->Label10->width())
      << longest;
}

// A picture loaded or made while another is zoomed starts at 1:1 from its
// top-left corner, and the chart's values are its own.
TEST_F(ZoomedViews, ANewPictureStartsAt1To1WithItsOwnValues) {
  Load();
  Click(Form1->Button2);
  ChooseZoom(8);
  Click(Form1->Button5);
  EXPECT_EQ(View(), PictureView{});
  EXPECT_EQ(PositionLine(), "x 0–513, y 0–513 of 513 × 513");
  EXPECT_EQ(Form1->Navigation->ZoomBox->currentIndex(), -1);
  EXPECT_TRUE(Form1->Navigation->SpeedButton9->Down());
  EXPECT_EQ(Shown(Form1->PaintBox1), Original());
  const ChannelCounts counts = CountChannels(State().Pictures.OriginalRows()).Pooled();
  TBitmap chart;
  chart.SetWidth(513);
  chart.SetHeight(513);
  DrawCodeChart(chart.Canvas(), State().Design.Tables, ChartCurve::Drawn, &counts);
  EXPECT_EQ(Shown(Form1->PaintBox2), Shown(&chart));
  ChooseZoom(2);
  Load();
  EXPECT_EQ(View(), PictureView{});
  EXPECT_EQ(Shown(Form1->PaintBox1), Region(0, 0));
  EXPECT_TRUE(Messages.empty());
}

// Which 1:1 pixels the window holds for a view of a 1100 x 700 picture (or
// 1100 x 400): a zoomed view is cut from those held while it and the sliver
// past it lie in them, as far as the picture goes; else from 513 x 513
// centred on it.
TEST(HeldPixels, AZoomedViewKeepsTheHeldPixelsWhileItLiesInThem) {
  const struct {
    PictureView view, held;
    int height;
    PictureView expected;
  } cases[] = {
      {{ViewScale::Full, 300, 200, 1}, {ViewScale::Full, 0, 0, 1}, 700, {ViewScale::Full, 300, 200, 1}},
      {{ViewScale::Fit, 300, 200, 1}, {ViewScale::Full, 0, 0, 1}, 700, {ViewScale::Fit, 300, 200, 1}},
      {{ViewScale::Full, 224, 224, 8}, {ViewScale::Full, 0, 0, 1}, 700, {ViewScale::Full, 0, 0, 1}},
      {{ViewScale::Full, 448, 0, 8}, {ViewScale::Full, 0, 0, 1}, 700, {ViewScale::Full, 0, 0, 1}},
      {{ViewScale::Full, 449, 0, 8}, {ViewScale::Full, 0, 0, 1}, 700, {ViewScale::Full, 225, 0, 1}},
      {{ViewScale::Full, 1036, 636, 8}, {ViewScale::Full, 587, 187, 1}, 700, {ViewScale::Full, 587, 187, 1}},
      {{ViewScale::Full, 200, 100, 2}, {ViewScale::Fit, 0, 0, 1}, 700, {ViewScale::Full, 72, 0, 1}},
      {{ViewScale::Full, 600, 336, 8}, {ViewScale::Full, 0, 0, 1}, 400, {ViewScale::Full, 376, 0, 1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HeldFor(c.view, c.held, 1100, c.height, 513), c.expected)
        << c.view.Left << "," << c.view.Top << " at " << c.view.Zoom;
}
