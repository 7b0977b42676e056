#include "MainForm.h"

#include <QWidget>

#include <cstdint>
#include <string>

#include "CodeChart.h"
#include "CodeTables.h"
#include "ColourRounding.h"
#include "DemoPicture.h"
#include "Exceptions.h"
#include "ProgressDialog.h"
#include "PictureFile.h"
#include "PictureSide.h"

TForm1* Form1;
TBitmap *OriginalPicture, *SimplePicture, *SmartPicture;
std::uintptr_t OrigRow0, SimpleRow0, SmartRow0;
std::uintptr_t OrigStep, SimpleStep, SmartStep;

namespace {

template <class Control>
Control* Placed(Control* control, int left, int top, int width, int height) {
  SetBounds(*control, left, top, width, height);
  return control;
}

// Creates one work picture and takes its row addressing once.
void CreateWorkPicture(TBitmap*& picture, std::uintptr_t& row0, std::uintptr_t& step) {
  picture = new TBitmap;
  picture->SetWidth(PictureSide);
  picture->SetHeight(PictureSide);
  row0 = reinterpret_cast<std::uintptr_t>(picture->ScanLine(0));
  const auto row1 = reinterpret_cast<std::uintptr_t>(picture->ScanLine(1));
  // Rows must lie bottom-up: row 0 above row 1 in memory.
  if (row1 > row0) throw EIntOverflow();
  step = row0 - row1;
}

// The handlers below work on pictures FormCreate may not have got to.
TBitmap& Existing(TBitmap* picture) {
  if (!picture) throw Exception("The work pictures could not be created");
  return *picture;
}

WorkRows OriginalRows() { return {OrigRow0, OrigStep}; }

// The window's tables as "make tables" left them.
CodeTables WindowTables() { return {{CurveA, CurveB, CurveC}, SwitchPoints, CodeValues}; }

// Puts "code table" down, then draws the chart of the window's tables.
void ShowCodeChart(TForm1& form) {
  form.SpeedButton5->SetDown(true);
  DrawCodeChart(form.PaintBox2->Canvas(), WindowTables());
}

}  // namespace

TForm1::TForm1() {
  SetCaption("Form1");
  SetBounds(194, 122, 1259, 613);

  Label1 = Placed(new TLabel(this, "code switching points"), 32, 16, 102, 13);
  Label2 = Placed(new TLabel(this, "x1"), 16, 48, 11, 13);
  Label3 = Placed(new TLabel(this, "x2"), 16, 88, 11, 13);
  Label4 = Placed(new TLabel(this, "x3"), 16, 128, 11, 13);
  Label5 = Placed(new TLabel(this, "y1"), 96, 48, 11, 13);
  Label6 = Placed(new TLabel(this, "y2"), 96, 88, 11, 13);
  Label7 = Placed(new TLabel(this, "y3"), 96, 128, 11, 13);
  Edit1 = Placed(new TEdit(this, "0"), 32, 48, 49, 21);
  Edit2 = Placed(new TEdit(this, "0"), 112, 48, 41, 21);
  Edit3 = Placed(new TEdit(this, "10"), 32, 88, 49, 21);
  Edit4 = Placed(new TEdit(this, "198"), 112, 88, 41, 21);
  Edit5 = Placed(new TEdit(this, "15"), 32, 128, 49, 21);
  Edit6 = Placed(new TEdit(this, "252"), 112, 128, 41, 21);
  PaintBox1 = Placed(new TPaintBox(this, PictureSide, PictureSide), 176, 48, 513, 513);
  PaintBox2 = Placed(new TPaintBox(this, PictureSide, PictureSide), 712, 48, 513, 513);
  SpeedButton1 =
      Placed(new TSpeedButton(this, "original", {.Tag = 1, .GroupIndex = 1, .Down = true}), 176, 16, 105, 22);
  SpeedButton2 = Placed(new TSpeedButton(this, "simple rounding", {.Tag = 2, .GroupIndex = 1}), 296, 16, 105, 22);
  SpeedButton3 =
      Placed(new TSpeedButton(this, "simple rounding", {.Tag = 3, .GroupIndex = 2, .Down = true}), 712, 16, 105, 22);
  SpeedButton4 = Placed(new TSpeedButton(this, "smart rounding", {.Tag = 4, .GroupIndex = 2}), 832, 16, 97, 22);
  Button1 = Placed(new TButton(this, "load picture"), 32, 240, 121, 25);
  Button2 = Placed(new TButton(this, "make tables"), 32, 168, 121, 25);
  Button3 = Placed(new TButton(this, "round colors"), 32, 288, 121, 25);
  SpeedButton5 = Placed(new TSpeedButton(this, "code table", {.Tag = 5, .GroupIndex = 2}), 944, 16, 89, 22);
  Button5 = Placed(new TButton(this, "demo picture"), 32, 208, 121, 25);
  OpenDialog1 = std::make_unique<TOpenDialog>(this);
  OpenDialog1->Filter = "bitmaps(*.bmp);jpeg(*.jpg)|*.bmp;*.jpg;*.jpeg";

  // Tab order: the six fields, then "load picture", "make tables",
  // "round colors", "demo picture".
  QWidget* order[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Button1, Button2, Button3, Button5};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnDestroy = [this](TObject* sender) { FormDestroy(sender); };
  OnPaint = [this](TObject* sender) { FormPaint(sender); };
  Button2->OnClick = [this](TObject* sender) { Button2Click(sender); };
  Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };
  Button5->OnClick = [this](TObject* sender) { Button5Click(sender); };
  Button3->OnClick = [this](TObject* sender) { Button3Click(sender); };
  for (TSpeedButton* button : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5})
    button->OnClick = [this](TObject* sender) { SpeedButton1Click(sender); };
}

void TForm1::FormCreate(TObject*) {
  CreateWorkPicture(OriginalPicture, OrigRow0, OrigStep);
  CreateWorkPicture(SimplePicture, SimpleRow0, SimpleStep);
  CreateWorkPicture(SmartPicture, SmartRow0, SmartStep);
}

void TForm1::FormDestroy(TObject*) {
  for (TBitmap** picture : {&OriginalPicture, &SimplePicture, &SmartPicture}) {
    delete *picture;
    *picture = nullptr;
  }
}

void TForm1::FormPaint(TObject*) {
  DrawFrame(PaintBox1);
  DrawFrame(PaintBox2);
}

void DrawFrame(TPaintBox* box) {
  TCanvas& canvas = Form1->Canvas();
  // The ring's corners, worked out before anything is drawn; each must fit
  // an unsigned 16-bit coordinate.
  const int left = box->Left() - 2, top = box->Top() - 2;
  const int right = box->Left() + box->Width() + 1, bottom = box->Top() + box->Height() + 1;
  for (int corner : {left, top, right, bottom})
    if (corner < 0 || corner > 65535) throw ERangeError();

  for (int k = 0; k < 2; ++k) {
    canvas.Pen.Color = clBlack;
    canvas.MoveTo(right - k, top + k);
    canvas.LineTo(left + k, top + k);
    canvas.LineTo(left + k, bottom - k);
    canvas.Pen.Color = clGray;
    canvas.LineTo(right - k, bottom - k);
    canvas.LineTo(right - k, top + k);
  }
}

void TForm1::Button2Click(TObject*) {
  MakeTables({Edit1->Text(), Edit2->Text(), Edit3->Text(), Edit4->Text(), Edit5->Text(),
              Edit6->Text()});
  ShowCodeChart(*this);
}

void TForm1::Button1Click(TObject*) {
  if (!OpenDialog1->Execute()) return;
  TBitmap& original = Existing(OriginalPicture);
  ProgressDialog progress(this, QObject::tr("Loading the picture…"));
  // Decoded whole before anything is drawn: an error leaves all as it was.
  const LoadedPicture picture = LoadPictureFile(OpenDialog1->FileName, progress.Callback());
  original.Canvas().Draw(0, 0, picture.Rows());
  PaintBox1->Canvas().Draw(0, 0, &original);
  SpeedButton1->SetDown(true);
}

void TForm1::Button5Click(TObject*) {
  TBitmap& original = Existing(OriginalPicture);
  FillDemoPicture(original.Height(), original.Width(), OriginalRows());
  PaintBox1->Canvas().Draw(0, 0, &original);
  SpeedButton1->SetDown(true);
}

void TForm1::Button3Click(TObject*) {
  TBitmap& original = Existing(OriginalPicture);
  Existing(SimplePicture);
  Existing(SmartPicture);
  RoundColors(SwitchPoints, CodeValues, original.Height(), original.Width(), OriginalRows(), {SimpleRow0, SimpleStep},
              {SmartRow0, SmartStep});
  if (SpeedButton3->Down()) PaintBox2->Canvas().Draw(0, 0, SimplePicture);
  if (SpeedButton4->Down()) PaintBox2->Canvas().Draw(0, 0, SmartPicture);
}

void TForm1::SpeedButton1Click(TObject* Sender) {
  const auto* component = dynamic_cast<const TComponent*>(Sender);
  switch (component ? component->Tag : 0) {
    case 1: PaintBox1->Canvas().Draw(0, 0, OriginalPicture); break;
    case 2: PaintBox1->Canvas().Draw(0, 0, SimplePicture); break;
    case 3: PaintBox2->Canvas().Draw(0, 0, SimplePicture); break;
    case 4: PaintBox2->Canvas().Draw(0, 0, SmartPicture); break;
    case 5: ShowCodeChart(*this); break;
    default: break;
  }
}
