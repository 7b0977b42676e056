#include "MainForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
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
#include "DemoPicture.h"
#include "Dithering.h"
#include "Exceptions.h"
#include "FigureWords.h"
#include "FiguresText.h"
#include "FittedPicture.h"
#include "GreyPicture.h"
#include "Histogram.h"
#include "PictureRounding.h"
#include "RoundedFigures.h"
#include "LoadedPicture.h"
#include "PictureFile.h"
#include "PictureSide.h"
#include "ProgressDialog.h"
#include "SavingAndCopying.h"
#include "FiguresMarking.h"
#include "SysUtils.h"

TForm1* Form1;

namespace {

template <class Control>
Control* Placed(Control* control, int left, int top, int width, int height) {
  SetBounds(*control, left, top, width, height);
  return control;
}

// Tables files are told from pictures by their endings, which pictures never have.
bool IsTablesFile(const std::string& path) {
  const std::string ext = LowerCase(ExtractFileExt(path));
  return ext == ".json" || ext == ".csv" || ext == ".h";
}

// The one local file of a drag, or nothing.
QString DroppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().constFirst();
  return url.isLocalFile() ? url.toLocalFile() : QString();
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

// The demo pattern, made grey as the window makes pictures grey.
void FillGreyedDemoPicture(const PixelRows& rows, const std::optional<Greying>& grey) {
  FillDemoPicture(rows);
  if (grey)
    for (int y = 0; y < rows.Height; ++y) MakeGrey(rows.Row(y), rows.Width, *grey);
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
  OpenDialog1->Filter =
      "all pictures|*.bmp;*.jpg;*.jpeg;*.png|bitmaps (*.bmp)|*.bmp|jpeg (*.jpg, *.jpeg)|*.jpg;*.jpeg|png (*.png)|*.png";
  Label8 = new TLabel(this, "");
  Label8->AutoSize = false;
  // Taller by a line than it once was, down into free space: the figures
  // grew to nine lines at most (the PSNRs, uniform, SSIM, a best line).
  Label8 = Placed(Label8, 16, 376, 145, 120);
  SpeedButton6 = Placed(new TSpeedButton(this, "difference", {.Tag = 6, .GroupIndex = 2}), 1048, 16, 89, 22);
  Button6 = Placed(new TButton(this, "best curve"), 32, 336, 121, 25);
  Status = new PointerLine(*this, State, [this](const QObject* area) {
    return area == PaintBox2 && SpeedButton5->Down();
  });
  for (TPaintBox* area : {PaintBox1, PaintBox2}) area->setMouseTracking(true);
  Button7 = Placed(new TButton(this, "best tables"), 32, 500, 121, 25);
  CheckBox1 = new QCheckBox(QStringLiteral("any x"), this);
  ::SetBounds(*CheckBox1, 32, 530, 121, 17);
  CheckBox1->setToolTip(QStringLiteral("\"best curve\" searches every x as well as every y"));
  SpeedButton7 = Placed(new TSpeedButton(this, "uniform", {.Tag = 7, .GroupIndex = 1}), 416, 16, 65, 22);
  // What "best tables" fits under, in the row below the left column.
  const struct {
    QCheckBox*& box;
    const char* text;
    int left, width;
    const char* tip;
  } constraints[] = {
      {CheckBox2, "black", 8, 51, "\"best tables\" shows the value 0 as 0"},
      {CheckBox3, "white", 63, 51, "\"best tables\" shows the value 255 as 255"},
      {CheckBox4, "rising", 118, 52,
       "\"best tables\" gives all sixteen levels strictly rising, those of codes no value takes too"},
  };
  for (const auto& c : constraints) {
    c.box = new QCheckBox(QString::fromUtf8(c.text), this);
    ::SetBounds(*c.box, c.left, 568, c.width, 17);
    c.box->setToolTip(QString::fromUtf8(c.tip));
  }
  Dithers = new DitherRow(*this);
  // In the chart's button row, past its last view button. Its key stands in
  // for the Tab stop it does not take, as the row's buttons take none.
  Button8 = Placed(new TButton(this, "open tables…"), 1144, 16, 81, 22);
  Button8->setFocusPolicy(Qt::NoFocus);
  OpenDialog2 = std::make_unique<TOpenDialog>(this);
  OpenDialog2->Filter = "tables (*.json, *.csv, *.h)|*.json;*.csv;*.h";

  Navigation = new ViewNavigation(
      *this, State.Picture, [this](const QObject* area) { return ShowsPicture(area); }, {PaintBox1, PaintBox2});
  Navigation->OnView = [this](const ViewRequest& request, LoadedPicture picture) {
    ShowView(request, std::move(picture));
  };
  Navigation->OnRedraw = [this] {
    ShowAreas();
    Status->Update();
  };
  // In the row below the areas, past the position line and beside "grid":
  // the chart's overlays of the picture's values.
  ValuesBox = new QCheckBox(QStringLiteral("values"), this);
  ::SetBounds(*ValuesBox, 588, 568, 58, 17);
  ValuesBox->setChecked(true);
  // Out of the tab order, as "grid" and the zoom box are: the keys reach
  // every zoom step, and B must reach the window past them.
  ValuesBox->setFocusPolicy(Qt::NoFocus);
  ValuesBox->setToolTip(QStringLiteral("the picture's values and each code's share of them on the code table"));
  connect(ValuesBox, &QCheckBox::toggled, this, [this] { Application->Dispatch([this] { ShowAreas(); }); });
  // In the left column, between "load picture" and "round colors": the
  // picture itself, as loaded, made grey.
  GreyBox = new QCheckBox(QStringLiteral("grey"), this);
  ::SetBounds(*GreyBox, 32, 268, 49, 17);
  GreyBox->setToolTip(QStringLiteral("Make the picture grey before everything else, as a grey panel shows it"));
  GreyLinearBox = new QCheckBox(QStringLiteral("linear"), this);
  ::SetBounds(*GreyLinearBox, 88, 268, 65, 17);
  GreyLinearBox->setToolTip(
      QStringLiteral("Grey by the luminance of linear light, the light a patch gives off, rather than by luma"));
  GreyLinearBox->setEnabled(false);
  for (QCheckBox* box : {GreyBox, GreyLinearBox})
    connect(box, &QCheckBox::toggled, this, [this] {
      GreyLinearBox->setEnabled(GreyBox->isChecked());
      Application->Dispatch([this] { GreyChanged(); });
    });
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
  Dithers->OnChange = [this] { DitherChanged(); };
  Button7->OnClick = [this](TObject* sender) { Button7Click(sender); };
  Button8->OnClick = [this](TObject* sender) { Button8Click(sender); };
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
  // The right area's menu also gives the codes of the whole picture.
  Codes = std::make_unique<CodesSaving>(this, *SaveDialog1, State);
  QAction* saveCodes = PopupMenu2->Add("Save codes as…", [this](TObject*) { Codes->Save(Dithers->Chosen()); });
  PopupMenu2->OnPopup = [this, pictureItems = PopupMenu2->OnPopup, saveCodes](TObject* sender) {
    pictureItems(sender);
    saveCodes->setEnabled(Codes->CanSave());
  };
  auto* menuKey = new QShortcut(Qt::Key_Menu, this);
  connect(menuKey, &QShortcut::activated, this, [this] {
    TPaintBox* area = PaintBox1->underMouse() ? PaintBox1 : PaintBox2;
    area->PopupMenu->Popup(area->underMouse() ? QCursor::pos() : area->mapToGlobal(QPoint(0, 0)));
  });

  // Ctrl+O opens a picture; a picture file dropped on the window loads it.
  auto* open = new QShortcut(QKeySequence::Open, this);
  connect(open, &QShortcut::activated, this, [this] { Application->Dispatch([this] { Button1Click(Button1); }); });
  setAcceptDrops(true);
  // Ctrl+Shift+O opens tables.
  auto* openTables = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), this);
  connect(openTables, &QShortcut::activated, this,
          [this] { Application->Dispatch([this] { Button8Click(Button8); }); });
  Button8->setToolTip(Button8->text() + " (" + openTables->key().toString(QKeySequence::NativeText) + ")");
  for (TSpeedButton* button :
       {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6, SpeedButton7})
    button->OnClick = [this](TObject* sender) { SpeedButton1Click(sender); };
  Live = std::make_unique<LiveDesign>(LiveWindow{*this,
                                                 {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6},
                                                 *PaintBox2,
                                                 *SpeedButton5,
                                                 *Button6,
                                                 State.Design,
                                                 [this] { ShowDesign(); },
                                                 [this](TCanvas& canvas) { DrawChart(canvas); }});
  // After the chart's handles: the pointer is followed through their drags.
  for (TPaintBox* area : {PaintBox1, PaintBox2}) area->installEventFilter(this);
  // Each view button has a key, told in its tooltip: Ctrl+1 to Ctrl+7 in the
  // order of the buttons, Ctrl+9 for "fit" and Ctrl+0 for "1:1".
  const std::pair<TSpeedButton*, QKeySequence> keys[] = {
      {SpeedButton1, QKeySequence(Qt::CTRL | Qt::Key_1)}, {SpeedButton2, QKeySequence(Qt::CTRL | Qt::Key_2)},
      {SpeedButton7, QKeySequence(Qt::CTRL | Qt::Key_3)}, {SpeedButton3, QKeySequence(Qt::CTRL | Qt::Key_4)},
      {SpeedButton4, QKeySequence(Qt::CTRL | Qt::Key_5)}, {SpeedButton5, QKeySequence(Qt::CTRL | Qt::Key_6)},
      {SpeedButton6, QKeySequence(Qt::CTRL | Qt::Key_7)}, {Navigation->SpeedButton8, QKeySequence(Qt::CTRL | Qt::Key_9)},
      {Navigation->SpeedButton9, QKeySequence(Qt::CTRL | Qt::Key_0)}};
  for (const auto& [button, key] : keys) {
    auto* shortcut = new QShortcut(key, this);
    connect(shortcut, &QShortcut::activated, button, [button = button] { button->click(); });
    button->setToolTip(button->text() + " (" + key.toString(QKeySequence::NativeText) + ")");
  }
  // The controls added to the window follow the first ones in the tab
  // order: "live", the dither's, the optimum's, the views', "grey" and
  // "linear", then the areas.
  for (TSpeedButton* view : {Navigation->SpeedButton8, Navigation->SpeedButton9}) view->setFocusPolicy(Qt::TabFocus);
  QWidget* newest[] = {Live->LiveBox,
                       Dithers->NoDitherButton,
                       Dithers->FloydSteinbergButton,
                       Dithers->OrderedButton,
                       Dithers->LinearLightBox,
                       Button7,
                       CheckBox1,
                       CheckBox2,
                       CheckBox3,
                       CheckBox4,
                       Navigation->SpeedButton8,
                       Navigation->SpeedButton9,
                       GreyBox,
                       GreyLinearBox,
                       PaintBox1,
                       PaintBox2};
  for (std::size_t i = 1; i < std::size(newest); ++i) setTabOrder(newest[i - 1], newest[i]);
}

void TForm1::FormCreate(TObject*) { State.Pictures.Create(); }

void TForm1::FormDestroy(TObject*) {
  Navigation->Views->Drop();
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
  PutInForce({points, tables, TablesSource::Points, 0, {}, {}});
  MarkFigures(*Label8, State);
  Status->Update();
}

void TForm1::PutInForce(const TablesInForce& tables) {
  const TablesInForce before = State.Design;
  static_cast<TablesInForce&>(State.Design) = tables;
  Live->TablesChanged(before);
  SpeedButton5->SetDown(true);
  ShowAreas(PaintBox2);
}

void TForm1::ShowDesign() {
  if (State.Pictures.Content == OriginalContent::Picture)
    Button3Click(this);
  else
    ShowAreas();
  MarkFigures(*Label8, State);
  Status->Update();
}

void TForm1::Button1Click(TObject*) {
  if (OpenDialog1->Execute()) LoadPicture(OpenDialog1->FileName);
}

void TForm1::LoadPicture(const std::string& path) {
  // The next dialog opens with this name, however the picture came.
  OpenDialog1->FileName = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
  TBitmap& original = Existing(State.Pictures.OriginalPicture);
  // A view of the picture shown asked for now would come too late.
  Navigation->Forget();
  ProgressDialog progress(this, QObject::tr("Loading the picture…"));
  // Decoded whole before anything is drawn: an error leaves all as it was.
  KeptPicture corner({PictureSide, PictureSide});
  DecodePictureFile(path, *GreyingIfAsked(corner, State.Picture.Grey), progress.Callback());
  const LoadedPicture picture = corner.Take();
  original.Canvas().Draw(0, 0, picture.Rows());
  State.Pictures.Content = OriginalContent::Picture;
  SpeedButton1->SetDown(true);
  ShowAreas(PaintBox1);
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
  QTimer::singleShot(0, this, [this, path] {
    Application->Dispatch([&] { IsTablesFile(path) ? OpenTables(path) : LoadPicture(path); });
  });
}

void TForm1::Button5Click(TObject*) {
  FillGreyedDemoPicture(State.Pictures.OriginalRows(), State.Picture.Grey);
  State.Pictures.Content = OriginalContent::Picture;
  SpeedButton1->SetDown(true);
  ShowAreas(PaintBox1);
  Navigation->Forget();
  State.Show(Described("demo picture", PictureSide, PictureSide, {0, 0, PictureSide, PictureSide}));
  ShowNewPicture();
}

void TForm1::Button3Click(TObject*) {
  const DitherChoice dither = Dithers->Chosen();
  RoundShownPicture(dither);
  const WorkPictures& pictures = State.Pictures;
  const CodeTables& tables = State.Design.Tables;
  // The figures measure the picture shown, not what is left around it from
  // earlier ones.
  const PixelRows shown = State.ShownRows();
  const RoundedFigures measured =
      MeasureRoundedPicture(shown, pictures.SimpleRows().TopLeft(shown.Width, shown.Height),
                            pictures.SmartRows().TopLeft(shown.Width, shown.Height), tables, dither.Way, &State.Workers);
  const RoundingSsim ssim{measured.SimpleSsim, measured.SmartSsim};
  State.Design.LastFigures =
      MeasuredFigures{measured.Figures, tables, State.Picture.Serial, ssim, HeldPositionOf(State.Picture)};
  std::string text = FiguresText(measured.Figures, ssim,
                                 dither.Way == Dither::None ? RoundingsDithered::No : RoundingsDithered::Yes);
  if (State.Design.Source != TablesSource::Points) text += '\n' + TablesSourceLine(measured.Figures);
  Label8->SetCaption(text);
  MarkFigures(*Label8, State);
  // The right area shows a rounding once anything was rounded.
  ShowAreas(PaintBox2);
}

void TForm1::RoundShownPicture(const DitherChoice& dither) {
  const WorkPictures& pictures = State.Pictures;
  const CodeTables& tables = State.Design.Tables;
  const PixelRows original = pictures.OriginalRows();
  // The whole area plainly, what lies around the picture shown included.
  RoundPicture(tables, {}, original,
               {pictures.SimpleRows(), pictures.SmartRows(), pictures.UniformRows(), pictures.DifferenceRows()});
  if (dither.Way == Dither::None) return;
  // Dithered, the picture shown is rounded as the whole picture is: the
  // ordered pattern from the picture's corner, Floyd-Steinberg's errors from
  // its first row.
  const ShownPicture& picture = State.Picture;
  const PixelRows shown = State.ShownRows();
  const RoundedPictures region{State.ShownPart(pictures.SimpleRows()), State.ShownPart(pictures.SmartRows()),
                               State.ShownPart(pictures.UniformRows()), State.ShownPart(pictures.DifferenceRows())};
  const PictureView& held = picture.Held;
  const bool part = Navigation->ViewsDiffer() && held.Scale == ViewScale::Full;
  if (part && dither.Way == Dither::FloydSteinberg) {
    ProgressDialog progress(this, QObject::tr("Rounding the picture…"));
    RoundRegionOfFile({picture.Path, held.Left, held.Top, shown.Width, shown.Height, picture.Grey}, tables, dither,
                      shown, region, progress.Callback());
    return;
  }
  const PictureOrigin origin = part ? PictureOrigin{held.Left, held.Top} : PictureOrigin{};
  RoundPicture(tables, dither, shown, region, origin);
}

std::string TForm1::TablesSourceLine(const RoundingFigures& figures) const {
  const bool fitted = State.Design.Source == TablesSource::Fitted;
  // Fitted to another picture, they are no longer this one's best.
  if (fitted && State.Design.FittedPicture == State.Picture.Serial) return BestTablesLine(Psnr(figures.Smart.Mse()));
  const std::string line =
      fitted ? "tables fitted to " + State.Design.FittedName : "tables from " + State.Design.FileName;
  return Label8->fontMetrics()
      .elidedText(QString::fromStdString(line), Qt::ElideMiddle, Label8->width())
      .toStdString();
}

void TForm1::DitherChanged() {
  if (State.Design.LastFigures) Button3Click(this);
}

std::optional<Greying> TForm1::GreyChosen() const {
  if (!GreyBox->isChecked()) return std::nullopt;
  return GreyLinearBox->isChecked() ? Greying::Linear : Greying::Luma;
}

void TForm1::GreyChanged() {
  const std::optional<Greying> grey = GreyChosen();
  if (grey == State.Picture.Grey) return;
  // Before any picture the original is white, grey already: the choice
  // waits for the first.
  const bool shown = State.Pictures.Content == OriginalContent::Picture && !State.Picture.Name.empty();
  if (shown) {
    try {
      PutOriginalGreyed(grey);
    } catch (...) {
      // The boxes say what the window shows.
      const QSignalBlocker blockGrey(GreyBox), blockLinear(GreyLinearBox);
      GreyBox->setChecked(State.Picture.Grey.has_value());
      GreyLinearBox->setChecked(State.Picture.Grey == Greying::Linear);
      GreyLinearBox->setEnabled(GreyBox->isChecked());
      throw;
    }
  }
  State.Picture.Grey = grey;
  if (!shown) return;
  State.Show(State.Picture);
  // As after a change of the dither, the roundings and figures follow.
  if (Live->IsOn() || State.Design.LastFigures) Button3Click(this);
  ShowAreas();
  MarkFigures(*Label8, State);
  Status->Update();
}

void TForm1::PutOriginalGreyed(const std::optional<Greying>& grey) {
  const PixelRows original = State.Pictures.OriginalRows();
  const ShownPicture& shown = State.Picture;
  if (shown.Path.empty()) {
    FillGreyedDemoPicture(original, grey);
    return;
  }
  // A view asked for and not yet shown would come in the other colours.
  Navigation->Forget();
  ProgressDialog progress(this, QObject::tr("Loading the picture…"));
  const LoadedPicture picture =
      DecodeView({shown.Path, shown.Held, PictureSide, shown.View, grey}, progress.Callback());
  if (picture.FullWidth != shown.Width || picture.FullHeight != shown.Height ||
      picture.Width != shown.Region.Width || picture.Height != shown.Region.Height)
    throw Exception("The picture file has changed since it was loaded");
  TBitmap& work = Existing(State.Pictures.OriginalPicture);
  work.Canvas().Brush = {bsSolid, clWhite};
  work.Canvas().FillRect(Rect(0, 0, PictureSide, PictureSide));
  work.Canvas().Draw(0, 0, picture.Rows());
}

void TForm1::SpeedButton1Click(TObject* Sender) {
  // The one place that reads a view button's Tag: the tag decides, and its
  // button is the one down.
  const auto* component = dynamic_cast<const TComponent*>(Sender);
  const int tag = component ? component->Tag : 0;
  TSpeedButton* const buttons[] = {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4,
                                   SpeedButton5, SpeedButton6, SpeedButton7};
  for (TSpeedButton* button : buttons)
    if (button->Tag == tag) {
      button->SetDown(true);
      ShowAreas(button->GroupIndex() == 1 ? PaintBox1 : PaintBox2);
    }
}

TForm1::AreaView TForm1::ShownView(const TPaintBox& area) const {
  const auto pressed = [](std::initializer_list<std::pair<TSpeedButton*, AreaView>> buttons) {
    for (const auto& [button, view] : buttons)
      if (button->Down()) return view;
    return buttons.begin()->second;
  };
  const AreaView view =
      &area == PaintBox1
          ? pressed({{SpeedButton1, AreaView::Original}, {SpeedButton2, AreaView::Simple},
                     {SpeedButton7, AreaView::Uniform}})
          : pressed({{SpeedButton3, AreaView::Simple}, {SpeedButton4, AreaView::Smart},
                     {SpeedButton5, AreaView::CodeTable}, {SpeedButton6, AreaView::Difference}});
  // Held B or the middle button: the pictures give way to the original; the
  // chart is no picture and stays.
  return State.OriginalHeld && view != AreaView::CodeTable ? AreaView::Original : view;
}

void TForm1::ShowAreas(const TPaintBox* pressed) {
  const WorkPictures& pictures = State.Pictures;
  for (TPaintBox* area : {PaintBox1, PaintBox2}) {
    // An area shows nothing until something is drawn into it.
    if (!area->Drawn() && area != pressed) continue;
    const auto draw = [&](const std::unique_ptr<TBitmap>& picture) {
      if (picture) DrawView(area->Canvas(), picture->Rows(), State.Picture, Navigation->Grid());
    };
    switch (ShownView(*area)) {
      case AreaView::Original: draw(pictures.OriginalPicture); break;
      case AreaView::Simple: draw(pictures.SimplePicture); break;
      case AreaView::Uniform: draw(pictures.UniformPicture); break;
      case AreaView::Smart: draw(pictures.SmartPicture); break;
      case AreaView::Difference: draw(pictures.DifferencePicture); break;
      case AreaView::CodeTable:
        DrawChart(area->Canvas());
        Live->ChartDrawn();
        break;
    }
  }
}

void TForm1::DrawChart(TCanvas& canvas) const {
  // The overlays tell of a picture's values: none before a picture.
  if (!ValuesBox->isChecked() || State.Pictures.Content != OriginalContent::Picture) {
    DrawDesignChart(canvas, State.Design);
    return;
  }
  const ChannelCounts values = CountChannels(State.ShownRows()).Pooled();
  DrawDesignChart(canvas, State.Design, &values);
}

void TForm1::HoldOriginal(bool held) {
  if (State.OriginalHeld == held) return;
  State.OriginalHeld = held;
  ShowAreas();
  Status->Update();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // B comes here unless a text field took it as a letter; a held key's
  // repeats change nothing.
  if (event->key() == Qt::Key_B && event->modifiers() == Qt::NoModifier) {
    if (!event->isAutoRepeat()) HoldOriginal(true);
    return;
  }
  TForm::keyPressEvent(event);
}

void TForm1::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_B && !event->isAutoRepeat()) {
    HoldOriginal(false);
    return;
  }
  TForm::keyReleaseEvent(event);
}

void TForm1::changeEvent(QEvent* event) {
  // A key or button let go in another window never comes here.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) HoldOriginal(false);
  TForm::changeEvent(event);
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
  // Searched over every x, the x's are found too.
  const std::string line = anyX ? BestPointsLine(points) : BestCurveLine(points.Y1, points.Y2, points.Y3);
  Label8->SetCaption(Label8->Caption() + "\n" + line);
}

void TForm1::Button7Click(TObject*) {
  const TableConstraints constraints{
      .Black = CheckBox2->isChecked(), .White = CheckBox3->isChecked(), .Rising = CheckBox4->isChecked()};
  const BestTables best = FindBestTables(CountChannels(State.ShownRows()).Pooled(), constraints);
  PutInForce({State.Design.Points, TablesOf(best), TablesSource::Fitted, State.Picture.Serial, State.Picture.Name, {}});
  Button3Click(this);
}

void TForm1::Button8Click(TObject*) {
  if (OpenDialog2->Execute()) OpenTables(OpenDialog2->FileName);
}

void TForm1::OpenTables(const std::string& path) {
  OpenDialog2->FileName = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
  const NearestIn nearest =
      Dithers->Chosen().Light == DitherLight::Linear ? NearestIn::LinearLight : NearestIn::Values;
  // Read whole before anything changes: a bad file leaves the window as it was.
  const TableDocument read = OpenTablesFile(path, nearest);
  TablesInForce tables{State.Design.Points, read.Tables, TablesSource::File, 0, {},
                       QFileInfo(QString::fromStdString(path)).fileName().toStdString()};
  if (read.Points) {
    // Points made them: the fields and the curve show those points.
    tables.Points = *read.Points;
    tables.Source = TablesSource::Points;
    tables.FileName.clear();
    const CodePoints& p = *read.Points;
    const std::uint8_t values[] = {p.X1, p.Y1, p.X2, p.Y2, p.X3, p.Y3};
    TEdit* const fields[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6};
    for (std::size_t i = 0; i < std::size(fields); ++i) fields[i]->SetText(IntToStr(values[i]));
  }
  PutInForce(tables);
  // As after "best tables", a picture is rounded by them at once, and the
  // figures say where they came from.
  if (State.Pictures.Content == OriginalContent::Picture) Button3Click(this);
  MarkFigures(*Label8, State);
  Status->Update();
}

void TForm1::ShowNewPicture() {
  // Every picture starts at 1:1 from its top-left corner; the areas drawn
  // before it was recorded had the last picture's view, and the chart its
  // values.
  Navigation->PictureShown();
  ShowAreas();
  // Live, the roundings follow the picture; else the figures are marked as
  // those of the previous one until "round colors".
  if (Live->IsOn()) Button3Click(this);
  MarkFigures(*Label8, State);
  Status->Update();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // The middle button held over an area shows the original, as B does.
  const bool press = event->type() == QEvent::MouseButtonPress, release = event->type() == QEvent::MouseButtonRelease;
  if ((press || release) && static_cast<const QMouseEvent*>(event)->button() == Qt::MiddleButton) {
    Application->Dispatch([&] { HoldOriginal(press); });
    return true;
  }
  Status->Follow(watched, *event);
  if (Navigation->AreaEvent(watched, event)) return true;
  return TForm::eventFilter(watched, event);
}

void TForm1::SavePictureOf(TPaintBox& area) {
  SaveDialog1->Filter = "png (*.png)|*.png";
  SaveDialog1->DefaultExt = "png";
  // The last picture's name, not the tables'.
  SaveDialog1->FileName = PictureFileName;
  if (!SaveDialog1->Execute()) return;
  PictureFileName = SaveDialog1->FileName;
  SavePicture(SaveDialog1->FileName, AreaPicture(area));
}

void TForm1::CopyPictureOf(TPaintBox& area) { CopyPicture(AreaPicture(area)); }

PixelRows TForm1::AreaPicture(const TPaintBox& area) const {
  // A picture's view gives the pixels of the picture shown alone, not those
  // that earlier pictures left beside a smaller one; the chart and a zoomed
  // view, white past the picture's edge, are whole.
  const PixelRows rows = area.Rows();
  const bool zoomed = State.Picture.View.Scale == ViewScale::Full && State.Picture.View.Zoom > 1;
  if (ShownView(area) == AreaView::CodeTable || State.Pictures.Content != OriginalContent::Picture || zoomed)
    return rows;
  return State.ShownPart(rows);
}

void TForm1::SaveTablesClick(TObject*) {
  SaveDialog1->Filter = "C header (*.h)|*.h|CSV (*.csv)|*.csv|JSON (*.json)|*.json";
  // The ending follows the type chosen; a typed name without one gets it.
  SaveDialog1->DefaultExt = QFileInfo(QString::fromStdString(TablesFileName)).suffix().toStdString();
  SaveDialog1->FileName = TablesFileName;
  if (!SaveDialog1->Execute()) return;
  TablesFileName = SaveDialog1->FileName;
  std::string prefix;
  if (TableFormatOfFile(TablesFileName) == TableFormat::CHeader) {
    // Two designs in one program need names of their own; empty keeps the plain ones.
    bool given = false;
    const QString typed = QInputDialog::getText(
        this, QStringLiteral("C names"),
        QStringLiteral("Prefix of the array names (empty: SwitchPoints, CodeValues, CodeOfValue):"), QLineEdit::Normal,
        QString::fromStdString(TablesPrefix), &given);
    if (!given) return;
    prefix = typed.trimmed().toStdString();
    if (!prefix.empty() && !IsCIdentifier(prefix))
      throw ESaveError(QFileInfo(QString::fromStdString(TablesFileName)).fileName().toStdString(),
                       "the prefix \"" + prefix + "\" is no C identifier (letters, digits and _, not first a digit)");
    TablesPrefix = prefix;
  }
  SaveTables(SaveDialog1->FileName, WindowTableDocument(State), prefix);
}

void TForm1::CopyTablesClick(TObject*) { CopyTables(WindowTableDocument(State)); }

bool TForm1::ShowsPicture(const QObject* area) const {
  return area == PaintBox1 || (area == PaintBox2 && !SpeedButton5->Down());
}

void TForm1::ShowView(const ViewRequest& request, LoadedPicture picture) {
  TBitmap& original = Existing(State.Pictures.OriginalPicture);
  // White around the view: what lay there was of another view of the picture.
  original.Canvas().Brush = {bsSolid, clWhite};
  original.Canvas().FillRect(Rect(0, 0, PictureSide, PictureSide));
  original.Canvas().Draw(0, 0, picture.Rows());
  // Rounded again only when the roundings were of this picture: those of
  // another stay marked as such.
  ShownPicture& shown = State.Picture;
  const bool roundAgain =
      Live->IsOn() || (State.Design.LastFigures && State.Design.LastFigures->Picture == shown.Serial);
  shown.View = request.Shown;
  shown.Held = request.View;
  shown.Block = request.View.Scale == ViewScale::Fit ? FitBlock(shown.Width, shown.Height, PictureSide) : 1;
  shown.Region = {0, 0, picture.Width, picture.Height};
  Navigation->ViewShown();
  // A rounding of another view does not stand beside this one.
  if (roundAgain)
    Button3Click(this);
  else
    SpeedButton1->SetDown(true);
  ShowAreas();
  MarkFigures(*Label8, State);
  Status->Update();
}
