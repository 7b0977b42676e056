#include "MainForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QMimeData>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "AnyXSearch.h"
#include "BestCurve.h"
#include "BestTables.h"
#include "CodeChart.h"
#include "CodeTables.h"
#include "ColourRounding.h"
#include "DemoPicture.h"
#include "DifferencePicture.h"
#include "Dithering.h"
#include "Exceptions.h"
#include "FigureWords.h"
#include "FiguresText.h"
#include "FittedPicture.h"
#include "Histogram.h"
#include "LoadedPicture.h"
#include "PictureFile.h"
#include "PictureSide.h"
#include "ProgressDialog.h"
#include "SavingAndCopying.h"
#include "StatusLine.h"
#include "Ssim.h"
#include "SysUtils.h"

TForm1* Form1;

namespace {

template <class Control>
Control* Placed(Control* control, int left, int top, int width, int height) {
  SetBounds(*control, left, top, width, height);
  return control;
}

// The one local file of a drag, or nothing.
QString DroppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().constFirst();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

// Puts "code table" down, then draws the chart of the window's tables.
void ShowCodeChart(TForm1& form) {
  form.SpeedButton5->SetDown(true);
  DrawDesignChart(form.PaintBox2->Canvas(), form.State.Design);
  form.Live->ChartDrawn();
}

ShownPicture Described(const std::string& name, int width, int height, const PictureRegion& region,
                       const std::vector<std::string>& warnings = {}, const std::string& path = {}) {
  ShownPicture picture;
  picture.Name = name;
  picture.Path = path;
  picture.Width = width;
  picture.Height = height;
  picture.Region = region;
  picture.Warnings = warnings;
  return picture;
}

// The line under the left area; empty before any picture. The demo picture
// has one too: all of it is always shown.
std::string PositionOf(const ShownPicture& picture) {
  if (picture.Name.empty()) return {};
  return PositionLine(picture.View, picture.Region.Width, picture.Region.Height, picture.Block, picture.Width,
                      picture.Height);
}

// The hand tool's and the keys' steps, in picture pixels.
constexpr int KeyStep = 16, PageStep = 256;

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
  OpenDialog1->Filter =
      "all pictures|*.bmp;*.jpg;*.jpeg;*.png|bitmaps (*.bmp)|*.bmp|jpeg (*.jpg, *.jpeg)|*.jpg;*.jpeg|png (*.png)|*.png";
  Label8 = new TLabel(this, "");
  Label8->AutoSize = false;
  // Taller by a line than it once was, down into free space: the figures
  // grew to nine lines at most (the PSNRs, uniform, SSIM, a best line).
  Label8 = Placed(Label8, 16, 376, 145, 120);
  SpeedButton6 = Placed(new TSpeedButton(this, "difference", {.Tag = 6, .GroupIndex = 2}), 1048, 16, 89, 22);
  Button6 = Placed(new TButton(this, "best curve"), 32, 336, 121, 25);
  Label9 = new TLabel(this, "");
  Label9->AutoSize = false;
  Label9 = Placed(Label9, 16, 590, 1227, 17);
  Label9->setTextFormat(Qt::PlainText);
  Label9->setAccessibleName(tr("Status line"));
  for (TPaintBox* area : {PaintBox1, PaintBox2}) {
    area->setMouseTracking(true);
    area->installEventFilter(this);
  }
  Button7 = Placed(new TButton(this, "best tables"), 32, 500, 121, 25);
  CheckBox1 = new QCheckBox(QStringLiteral("any x"), this);
  ::SetBounds(*CheckBox1, 32, 530, 121, 17);
  CheckBox1->setToolTip(QStringLiteral("\"best curve\" searches every x as well as every y"));
  SpeedButton7 = Placed(new TSpeedButton(this, "uniform", {.Tag = 7, .GroupIndex = 1}), 416, 16, 65, 22);

  NoDitherButton = Placed(new QRadioButton(QStringLiteral("no dither"), this), 712, 568, 72, 17);
  FloydSteinbergButton = Placed(new QRadioButton(QStringLiteral("Floyd–Steinberg"), this), 788, 568, 112, 17);
  OrderedButton = Placed(new QRadioButton(QStringLiteral("ordered"), this), 904, 568, 64, 17);
  LinearLightBox = Placed(new QCheckBox(QStringLiteral("linear light"), this), 976, 568, 88, 17);
  LinearLightBox->setToolTip(QStringLiteral("Dither in linear light, so that a dithered patch gives off the light "
                                            "of the colour it stands for"));
  auto* dithers = new QButtonGroup(this);
  for (QRadioButton* button : {NoDitherButton, FloydSteinbergButton, OrderedButton}) dithers->addButton(button);
  NoDitherButton->setChecked(true);

  SpeedButton8 = Placed(new TSpeedButton(this, "fit", {.Tag = 8, .GroupIndex = 3}), 560, 16, 57, 22);
  SpeedButton9 = Placed(new TSpeedButton(this, "1:1", {.Tag = 9, .GroupIndex = 3, .Down = true}), 624, 16, 57, 22);
  Label10 = new TLabel(this, "");
  Label10->AutoSize = false;
  Label10 = Placed(Label10, 176, 568, 513, 17);
  Label10->setTextFormat(Qt::PlainText);
  Label10->setAccessibleName(tr("Position of the view"));
  // The areas take the keyboard, for the keys that move the view; the chart's
  // handles, on the right area, see its keys first.
  for (TPaintBox* area : {PaintBox1, PaintBox2}) area->setFocusPolicy(Qt::StrongFocus);

  // Tab order: the six fields, then "load picture", "make tables",
  // "round colors", "demo picture", then "best curve".
  QWidget* order[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Button1, Button2, Button3, Button5, Button6};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnDestroy = [this](TObject* sender) { FormDestroy(sender); };
  OnPaint = [this](TObject* sender) { FormPaint(sender); };
  Button2->OnClick = [this](TObject* sender) { Button2Click(sender); };
  Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };
  Button5->OnClick = [this](TObject* sender) { Button5Click(sender); };
  Button3->OnClick = [this](TObject* sender) { Button3Click(sender); };
  Button6->OnClick = [this](TObject* sender) { Button6Click(sender); };
  // Only the button turned on reports, so that one change rounds once.
  for (QRadioButton* button : {NoDitherButton, FloydSteinbergButton, OrderedButton})
    connect(button, &QRadioButton::toggled, this, [this](bool on) {
      if (on) Application->Dispatch([this] { DitherChanged(); });
    });
  connect(LinearLightBox, &QCheckBox::toggled, this, [this] { Application->Dispatch([this] { DitherChanged(); }); });
  Button7->OnClick = [this](TObject* sender) { Button7Click(sender); };
  // Each drawing area saves and copies what it shows; the right one the
  // tables too. The menu key opens the menu of the area under the pointer,
  // else the right one's.
  SaveDialog1 = std::make_unique<TSaveDialog>(this);
  PopupMenu1 = std::make_unique<TPopupMenu>(this);
  PopupMenu2 = std::make_unique<TPopupMenu>(this);
  for (auto [menu, area] : {std::pair{PopupMenu1.get(), PaintBox1}, std::pair{PopupMenu2.get(), PaintBox2}}) {
    QAction* save = menu->Add("Save picture as…", [this, area = area](TObject*) { SavePictureOf(*area); });
    QAction* copy = menu->Add("Copy picture", [this, area = area](TObject*) { CopyPictureOf(*area); });
    // An area that shows nothing drawn has no picture to give.
    menu->OnPopup = [area = area, save, copy](TObject*) {
      save->setEnabled(area->Drawn());
      copy->setEnabled(area->Drawn());
    };
    area->PopupMenu = menu;
  }
  PopupMenu2->Add("Save tables as…", [this](TObject* sender) { SaveTablesClick(sender); });
  PopupMenu2->Add("Copy tables", [this](TObject* sender) { CopyTablesClick(sender); });
  auto* menuKey = new QShortcut(Qt::Key_Menu, this);
  connect(menuKey, &QShortcut::activated, this, [this] {
    TPaintBox* area = PaintBox1->underMouse() ? PaintBox1 : PaintBox2;
    area->PopupMenu->Popup(area->underMouse() ? QCursor::pos() : area->mapToGlobal(QPoint(0, 0)));
  });

  // Ctrl+O opens a picture; a picture file dropped on the window loads it.
  auto* open = new QShortcut(QKeySequence::Open, this);
  connect(open, &QShortcut::activated, this, [this] { Application->Dispatch([this] { Button1Click(Button1); }); });
  setAcceptDrops(true);
  for (TSpeedButton* button :
       {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6, SpeedButton7})
    button->OnClick = [this](TObject* sender) { SpeedButton1Click(sender); };
  for (TSpeedButton* button : {SpeedButton8, SpeedButton9})
    button->OnClick = [this](TObject* sender) { SpeedButton8Click(sender); };
  Views = std::make_unique<ViewDecoder>(
      [this](const ViewRequest& request, LoadedPicture picture) {
        Application->Dispatch([&] { ShowView(request, std::move(picture)); });
      },
      [this](const ViewRequest&, std::exception_ptr error) { Application->Dispatch([&] { ViewFailed(error); }); });
  Live = std::make_unique<LiveDesign>(*this);
  // The newest controls after every other: the dither's, the optimum's, then
  // the two areas.
  QWidget* newest[] = {Live->LiveBox, NoDitherButton, FloydSteinbergButton, OrderedButton, LinearLightBox,
                       Button7, CheckBox1, PaintBox1, PaintBox2};
  for (std::size_t i = 1; i < std::size(newest); ++i) setTabOrder(newest[i - 1], newest[i]);
}

void TForm1::FormCreate(TObject*) { State.Pictures.Create(); }

void TForm1::FormDestroy(TObject*) {
  Views->Drop();
  State.Pictures.Free();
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
  // All or nothing: the state changes only once every step has succeeded.
  const CodePoints points =
      ReadPoints({Edit1->Text(), Edit2->Text(), Edit3->Text(), Edit4->Text(), Edit5->Text(), Edit6->Text()});
  const CodeTables tables = MakeTables(points);
  const WindowDesign before = State.Design;
  State.Design.Points = points;
  State.Design.Tables = tables;
  State.Design.Source = TablesSource::Points;
  Live->TablesMade(before);
  ShowCodeChart(*this);
  MarkFigures();
  UpdateStatusLine();
}

void TForm1::Button1Click(TObject*) {
  if (OpenDialog1->Execute()) LoadPicture(OpenDialog1->FileName);
}

void TForm1::LoadPicture(const std::string& path) {
  // The next dialog opens with this name, however the picture came.
  OpenDialog1->FileName = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
  TBitmap& original = Existing(State.Pictures.OriginalPicture);
  // A view of the picture shown asked for now would come too late.
  ForgetViewRequests();
  ProgressDialog progress(this, QObject::tr("Loading the picture…"));
  // Decoded whole before anything is drawn: an error leaves all as it was.
  KeptPicture corner({PictureSide, PictureSide});
  DecodePictureFile(path, corner, progress.Callback());
  const LoadedPicture picture = corner.Take();
  original.Canvas().Draw(0, 0, picture.Rows());
  State.Pictures.Content = OriginalContent::Picture;
  PaintBox1->Canvas().Draw(0, 0, &original);
  SpeedButton1->SetDown(true);
  // An empty picture draws nothing: the one shown stays.
  if (picture.Rows().Empty()) return;
  State.Show(Described(QFileInfo(QString::fromStdString(path)).fileName().toStdString(), picture.FullWidth,
                       picture.FullHeight, {0, 0, picture.Width, picture.Height}, picture.Warnings,
                       OpenDialog1->FileName));
  ShowNewPicture();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::string path = DroppedFile(event->mimeData()).toStdString();
  if (path.empty()) return;
  event->acceptProposedAction();
  // Loaded once the drop has ended, so that the drag source is not kept
  // waiting through a long load or an error box.
  QTimer::singleShot(0, this, [this, path] { Application->Dispatch([&] { LoadPicture(path); }); });
}

void TForm1::Button5Click(TObject*) {
  FillDemoPicture(State.Pictures.OriginalRows());
  State.Pictures.Content = OriginalContent::Picture;
  PaintBox1->Canvas().Draw(0, 0, State.Pictures.OriginalPicture.get());
  SpeedButton1->SetDown(true);
  ForgetViewRequests();
  State.Show(Described("demo picture", PictureSide, PictureSide, {0, 0, PictureSide, PictureSide}));
  ShowNewPicture();
}

void TForm1::Button3Click(TObject*) {
  const WorkPictures& pictures = State.Pictures;
  const CodeTables& tables = State.Design.Tables;
  const PixelRows original = pictures.OriginalRows(), simple = pictures.SimpleRows(), smart = pictures.SmartRows();
  // The roundings cover the whole area; the figures only the picture shown,
  // not what is left around it from earlier ones.
  const PixelRows shown = State.ShownRows();
  const PixelRows shownSimple = simple.TopLeft(shown.Width, shown.Height),
                  shownSmart = smart.TopLeft(shown.Width, shown.Height);
  RoundingFigures figures = MeasureRoundings(CountChannels(shown), tables);
  const Dither dither = ChosenDither();
  if (dither == Dither::None) {
    RoundColors(tables, original, simple, smart);
    FillDifferencePicture(tables, original, pictures.DifferenceRows());
  } else {
    // Dithered roundings are no per-value map: their figures and the
    // difference view come from the pixels shown.
    const DitherLight light = ChosenLight();
    DitherPicture(SimpleRule(), dither, light, original, simple);
    DitherPicture(SmartRule(tables), dither, light, original, smart);
    FillDifferenceOfRoundings(original, simple, smart, pictures.DifferenceRows());
    figures.Simple = MeasureError(shown, shownSimple);
    figures.Smart = MeasureError(shown, shownSmart);
  }
  // The uniform reference is a plain posterize, never dithered.
  RoundUniformly(original, pictures.UniformRows());
  const PixelRows shownRoundings[] = {shownSimple, shownSmart};
  const std::vector<SsimSums> sums = MeasureSsim(shown, shownRoundings, &State.Workers);
  const RoundingSsim ssim{sums[0], sums[1]};
  State.Design.LastFigures = MeasuredFigures{figures, tables, State.Picture.Serial, ssim, PositionOf(State.Picture)};
  std::string text = FiguresText(figures, ssim);
  if (State.Design.Source == TablesSource::Fitted) {
    text += '\n';
    text += BestTablesLine(Psnr(figures.Smart.Mse()));
  }
  Label8->SetCaption(text);
  MarkFigures();
  if (SpeedButton3->Down()) PaintBox2->Canvas().Draw(0, 0, pictures.SimplePicture.get());
  if (SpeedButton4->Down()) PaintBox2->Canvas().Draw(0, 0, pictures.SmartPicture.get());
  if (SpeedButton6->Down()) PaintBox2->Canvas().Draw(0, 0, pictures.DifferencePicture.get());
}

Dither TForm1::ChosenDither() const {
  if (FloydSteinbergButton->isChecked()) return Dither::FloydSteinberg;
  if (OrderedButton->isChecked()) return Dither::Ordered;
  return Dither::None;
}

DitherLight TForm1::ChosenLight() const {
  return LinearLightBox->isChecked() ? DitherLight::Linear : DitherLight::Srgb;
}

void TForm1::DitherChanged() {
  if (State.Design.LastFigures) Button3Click(this);
}

void TForm1::SpeedButton1Click(TObject* Sender) {
  const WorkPictures& pictures = State.Pictures;
  const auto* component = dynamic_cast<const TComponent*>(Sender);
  switch (component ? component->Tag : 0) {
    case 1: PaintBox1->Canvas().Draw(0, 0, pictures.OriginalPicture.get()); break;
    case 2: PaintBox1->Canvas().Draw(0, 0, pictures.SimplePicture.get()); break;
    case 3: PaintBox2->Canvas().Draw(0, 0, pictures.SimplePicture.get()); break;
    case 4: PaintBox2->Canvas().Draw(0, 0, pictures.SmartPicture.get()); break;
    case 5: ShowCodeChart(*this); break;
    case 6: PaintBox2->Canvas().Draw(0, 0, pictures.DifferencePicture.get()); break;
    case 7: PaintBox1->Canvas().Draw(0, 0, pictures.UniformPicture.get()); break;
    default: break;
  }
}

void TForm1::Button6Click(TObject*) {
  const bool anyX = CheckBox1->isChecked();
  CurveXs xs;
  if (!anyX) xs = {ReadCoordinate(Edit1->Text()), ReadCoordinate(Edit3->Text()), ReadCoordinate(Edit5->Text())};
  const Histogram counts = CountChannels(State.ShownRows()).Pooled();
  ProgressDialog progress(this, QObject::tr("Searching for the best curve…"));
  CodePoints points;
  if (anyX) {
    const std::optional<BestPoints> best = FindBestCurveAnyX(State.Workers, counts, progress.Callback());
    if (!best) throw Exception("No curve gives valid tables");
    points = best->Points;
  } else {
    const std::optional<BestCurve> best = FindBestCurve(State.Workers, counts, xs, progress.Callback());
    if (!best) throw Exception(NoCurveMessage(xs.X1, xs.X2, xs.X3));
    points = {xs.X1, best->Y1, xs.X2, best->Y2, xs.X3, best->Y3};
  }

  const std::uint8_t values[] = {points.X1, points.Y1, points.X2, points.Y2, points.X3, points.Y3};
  TEdit* const fields[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6};
  for (std::size_t i = 0; i < std::size(fields); ++i) fields[i]->SetText(IntToStr(values[i]));
  Button2Click(this);
  Button3Click(this);
  Label8->SetCaption(Label8->Caption() + "\n" + BestCurveLine(points.Y1, points.Y2, points.Y3));
}

void TForm1::Button7Click(TObject*) {
  const BestTables best = FindBestTables(CountChannels(State.ShownRows()).Pooled());
  State.Design.Tables = {CodeCurve{}, best.SwitchPoints, best.CodeValues};
  State.Design.Source = TablesSource::Fitted;
  Live->TablesFitted();
  ShowCodeChart(*this);
  Button3Click(this);
}

void TForm1::ShowNewPicture() {
  // Every picture starts at 1:1 from its top-left corner.
  Wanted = State.Picture.View;
  SpeedButton9->SetDown(true);
  UpdatePositionLine();
  // Live, the roundings follow the picture; else the figures are marked as
  // those of the previous one until "round colors".
  if (Live->IsOn()) Button3Click(this);
  MarkFigures();
  UpdateStatusLine();
}

void TForm1::MarkFigures() {
  const FiguresBelong belong = State.Figures();
  if (belong == FiguresBelong::Nowhere) return;
  QPalette colours = palette();
  if (belong != FiguresBelong::Here)
    colours.setColor(QPalette::WindowText, colours.color(QPalette::Disabled, QPalette::WindowText));
  Label8->setPalette(colours);
  const std::string note = FiguresBelongNote(belong);
  std::string figures = FiguresTooltip(State.Design.LastFigures->Figures, State.Design.LastFigures->Ssim);
  // Which view they are of: Label8 has no line to spare.
  if (!State.Design.LastFigures->View.empty()) figures += "\n\nMeasured on " + State.Design.LastFigures->View;
  Label8->setToolTip(QString::fromStdString(note.empty() ? figures : note + "\n\n" + figures));
}

void TForm1::UpdateStatusLine() {
  std::string line = PictureLine(State.Picture);
  if (Pointer && State.Pictures.OriginalPicture) {
    const std::uint32_t original = State.Pictures.OriginalRows().Row(Pointer->y())[Pointer->x()];
    // In the picture's own pixels: a fit view's pixel at its block's corner.
    const ShownPicture& shown = State.Picture;
    const bool fit = shown.View.Scale == ViewScale::Fit;
    const int x = fit ? Pointer->x() * shown.Block : Pointer->x() + shown.View.Left;
    const int y = fit ? Pointer->y() * shown.Block : Pointer->y() + shown.View.Top;
    line = PixelLine(x, y, original, State.Design.Tables);
  }
  Label9->SetCaption(line);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const auto* mouse = dynamic_cast<const QMouseEvent*>(event);
  if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && ShowsPicture(watched)) {
    DragFrom = mouse->position().toPoint();
    DragStart = Wanted;
    ShowHand(static_cast<QWidget&>(*watched));
  } else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
    DragFrom.reset();
    if (ShowsPicture(watched)) ShowHand(static_cast<QWidget&>(*watched));
  } else if (event->type() == QEvent::KeyPress && ShowsPicture(watched)) {
    if (AreaKey(static_cast<const QKeyEvent&>(*event))) return true;
  } else if (event->type() == QEvent::MouseMove) {
    const QPoint at = mouse->position().toPoint();
    const bool inside = at.x() >= 0 && at.y() >= 0 && at.x() < PictureSide && at.y() < PictureSide;
    Pointer = inside ? std::optional(at) : std::nullopt;
    UpdateStatusLine();
    if (ShowsPicture(watched)) ShowHand(static_cast<QWidget&>(*watched));
    // The hand tool: the picture follows the pointer.
    if (DragFrom && (mouse->buttons() & Qt::LeftButton)) {
      const QPoint pulled = *DragFrom - at;
      RequestView(Moved(DragStart, pulled.x(), pulled.y(), State.Picture.Width, State.Picture.Height, PictureSide));
    }
  } else if (event->type() == QEvent::Leave) {
    Pointer.reset();
    UpdateStatusLine();
  }
  return TForm::eventFilter(watched, event);
}

void TForm1::SavePictureOf(TPaintBox& area) {
  SaveDialog1->Filter = "png (*.png)|*.png";
  SaveDialog1->DefaultExt = "png";
  if (SaveDialog1->Execute()) SavePicture(SaveDialog1->FileName, area.Rows());
}

void TForm1::CopyPictureOf(TPaintBox& area) { CopyPicture(area.Rows()); }

void TForm1::SaveTablesClick(TObject*) {
  SaveDialog1->Filter = "C header (*.h)|*.h|CSV (*.csv)|*.csv|JSON (*.json)|*.json";
  // Moved in whole: g++ 12 at -O3 warns falsely on replacing the text in place.
  SaveDialog1->DefaultExt = std::string("h");
  if (SaveDialog1->Execute()) SaveTables(SaveDialog1->FileName, WindowTableDocument(State));
}

void TForm1::CopyTablesClick(TObject*) { CopyTables(WindowTableDocument(State)); }

void TForm1::SpeedButton8Click(TObject*) {
  PictureView view = Wanted;
  view.Scale = SpeedButton8->Down() ? ViewScale::Fit : ViewScale::Full;
  RequestView(view);
}

void TForm1::MoveView(int dx, int dy) {
  RequestView(Moved(Wanted, dx, dy, State.Picture.Width, State.Picture.Height, PictureSide));
}

bool TForm1::AreaKey(const QKeyEvent& key) {
  // Shift turns the page keys sideways; Home and End go to the top-left and
  // bottom-right corners.
  const bool sideways = key.modifiers().testFlag(Qt::ShiftModifier);
  const int far = std::max(State.Picture.Width, State.Picture.Height);
  switch (key.key()) {
    case Qt::Key_Left: MoveView(-KeyStep, 0); break;
    case Qt::Key_Right: MoveView(KeyStep, 0); break;
    case Qt::Key_Up: MoveView(0, -KeyStep); break;
    case Qt::Key_Down: MoveView(0, KeyStep); break;
    case Qt::Key_PageUp: sideways ? MoveView(-PageStep, 0) : MoveView(0, -PageStep); break;
    case Qt::Key_PageDown: sideways ? MoveView(PageStep, 0) : MoveView(0, PageStep); break;
    case Qt::Key_Home: MoveView(-far, -far); break;
    case Qt::Key_End: MoveView(far, far); break;
    default: return false;
  }
  return true;
}

bool TForm1::ShowsPicture(const QObject* area) const {
  return area == PaintBox1 || (area == PaintBox2 && !SpeedButton5->Down());
}

void TForm1::ShowHand(QWidget& area) const {
  if (!ViewsDiffer() || Wanted.Scale == ViewScale::Fit)
    area.unsetCursor();
  else
    area.setCursor(DragFrom ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

bool TForm1::ViewsDiffer() const {
  const ShownPicture& shown = State.Picture;
  return !shown.Path.empty() && (shown.Width > PictureSide || shown.Height > PictureSide);
}

void TForm1::RequestView(const PictureView& asked) {
  const PictureView view = Clamped(asked, State.Picture.Width, State.Picture.Height, PictureSide);
  if (view == Wanted) return;
  Wanted = view;
  if (ViewsDiffer()) {
    Views->Request({State.Picture.Path, view, PictureSide});
    return;
  }
  // Every view of a picture that fits shows it whole, as it is shown now.
  State.Picture.View = view;
  UpdatePositionLine();
}

void TForm1::ShowView(const ViewRequest& request, LoadedPicture picture) {
  TBitmap& original = Existing(State.Pictures.OriginalPicture);
  // As for a load: an empty picture draws nothing, and the view shown stays.
  if (picture.Rows().Empty()) {
    ForgetViewRequests();
    return;
  }
  ShownPicture& shown = State.Picture;
  // The file may have been replaced by another picture since its load: a
  // view that no longer lies inside it is asked for again, clamped.
  shown.Width = picture.FullWidth;
  shown.Height = picture.FullHeight;
  const PictureView inside = Clamped(request.View, shown.Width, shown.Height, PictureSide);
  if (inside != request.View) {
    Wanted = inside;
    Views->Request({request.Path, inside, request.Side});
    return;
  }
  // White around the view: what lay there was of another view of the picture.
  original.Canvas().Brush = {bsSolid, clWhite};
  original.Canvas().FillRect(Rect(0, 0, PictureSide, PictureSide));
  original.Canvas().Draw(0, 0, picture.Rows());
  // Rounded again only when the roundings were of this picture: those of
  // another stay marked as such.
  const bool roundAgain =
      Live->IsOn() || (State.Design.LastFigures && State.Design.LastFigures->Picture == shown.Serial);
  shown.View = request.View;
  shown.Block = request.View.Scale == ViewScale::Fit ? FitBlock(shown.Width, shown.Height, PictureSide) : 1;
  shown.Region = {0, 0, picture.Width, picture.Height};
  UpdatePositionLine();
  if (roundAgain) Button3Click(this);
  // A rounding of another view does not stand beside this one.
  if (!roundAgain) SpeedButton1->SetDown(true);
  for (TSpeedButton* left : {SpeedButton1, SpeedButton2, SpeedButton7})
    if (left->Down()) SpeedButton1Click(left);
  MarkFigures();
  UpdateStatusLine();
}

void TForm1::ViewFailed(std::exception_ptr error) {
  // The view shown stays, and the buttons say so; a drag under way ends,
  // so that its next steps do not fail again.
  ForgetViewRequests();
  std::rethrow_exception(error);
}

void TForm1::ForgetViewRequests() {
  Views->Drop();
  Wanted = State.Picture.View;
  DragFrom.reset();
  SpeedButton8->SetDown(Wanted.Scale == ViewScale::Fit);
  SpeedButton9->SetDown(Wanted.Scale == ViewScale::Full);
}

void TForm1::UpdatePositionLine() { Label10->SetCaption(PositionOf(State.Picture)); }
