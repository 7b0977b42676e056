#include "ViewNavigation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QWheelEvent>

#include <algorithm>
#include <iterator>

#include "Forms.h"
#include "PictureSide.h"

namespace {

// The hand tool's and the keys' steps, in the area's pixels: a zoomed view
// moves by fewer picture pixels.
constexpr int KeyStep = 16, PageStep = 256;

int StepAt(int step, int zoom) { return std::max(1, step / zoom); }

}  // namespace

ViewNavigation::ViewNavigation(TForm& window, ShownPicture& picture, std::function<bool(const QObject*)> showsPicture,
                               std::array<TPaintBox*, 2> areas)
    : QObject(&window), Picture(picture), ShowsPicture(std::move(showsPicture)), Areas(areas) {
  SpeedButton8 = new TSpeedButton(&window, "fit", {.Tag = 8, .GroupIndex = 3});
  SpeedButton9 = new TSpeedButton(&window, "1:1", {.Tag = 9, .GroupIndex = 3, .Down = true});
  SetBounds(*SpeedButton8, 560, 16, 57, 22);
  SetBounds(*SpeedButton9, 624, 16, 57, 22);
  for (TSpeedButton* button : {SpeedButton8, SpeedButton9}) button->OnClick = [this](TObject*) { ScaleChosen(); };
  // The zoom steps, just before "fit": the row has no room for a button each.
  ZoomBox = new QComboBox(&window);
  for (int zoom : ZoomSteps) ZoomBox->addItem(QString::number(zoom) + ":1");
  ZoomBox->setPlaceholderText(tr("zoom"));
  ZoomBox->setCurrentIndex(-1);
  ZoomBox->setFocusPolicy(Qt::NoFocus);
  ::SetBounds(*ZoomBox, 488, 16, 65, 22);
  ZoomBox->setToolTip(tr("zoom (Ctrl++, Ctrl+−, Ctrl+wheel; Ctrl+0 for 1:1)"));
  ZoomBox->setAccessibleName(tr("Zoom"));
  connect(ZoomBox, &QComboBox::activated, this, [this](int index) {
    Application->Dispatch([&] { ZoomTo(ZoomSteps[index], PictureSide / 2, PictureSide / 2); });
  });
  GridBox = new QCheckBox(tr("grid"), &window);
  ::SetBounds(*GridBox, 650, 568, 46, 17);
  GridBox->setFocusPolicy(Qt::NoFocus);
  GridBox->setToolTip(tr("a grid between the pixels from 8:1"));
  connect(GridBox, &QCheckBox::toggled, this, [this] { Application->Dispatch([&] { OnRedraw(); }); });
  const std::pair<QKeySequence, int> zoomKeys[] = {{QKeySequence::ZoomIn, 1},
                                                   {QKeySequence(Qt::CTRL | Qt::Key_Equal), 1},
                                                   {QKeySequence::ZoomOut, -1}};
  for (const auto& [key, steps] : zoomKeys) {
    auto* shortcut = new QShortcut(key, &window);
    connect(shortcut, &QShortcut::activated, this,
            [this, steps = steps] { Application->Dispatch([&] { StepZoomAtPointer(steps); }); });
  }
  Label10 = new TLabel(&window, "");
  Label10->AutoSize = false;
  SetBounds(*Label10, 176, 568, 405, 17);
  Label10->setTextFormat(Qt::PlainText);
  Label10->setAccessibleName(tr("Position of the view"));
  Views = std::make_unique<ViewDecoder>(
      [this](const ViewRequest& request, LoadedPicture loaded) {
        Application->Dispatch([&] { Arrived(request, std::move(loaded)); });
      },
      [this](const ViewRequest&, std::exception_ptr error) { Application->Dispatch([&] { Failed(error); }); });
}

void ViewNavigation::ScaleChosen() {
  const int centre = PictureSide / 2;
  // A zoomed view goes back to 1:1 round its centre; "1:1" after "fit" goes
  // back where the 1:1 view was.
  PictureView view = Wanted.Scale == ViewScale::Full && Wanted.Zoom > 1
                         ? ZoomedAround(Wanted, 1, centre, centre, 1, Picture.Width, Picture.Height, PictureSide)
                         : Wanted;
  view.Scale = SpeedButton8->Down() ? ViewScale::Fit : ViewScale::Full;
  RequestView(view);
  ShowScale();
}

void ViewNavigation::MoveView(int dx, int dy) {
  RequestView(Moved(Wanted, dx, dy, Picture.Width, Picture.Height, PictureSide));
}

void ViewNavigation::ZoomTo(int zoom, int x, int y) {
  // Nothing to magnify before a picture.
  if (!Picture.Name.empty())
    RequestView(ZoomedAround(Wanted, zoom, x, y, Picture.Block, Picture.Width, Picture.Height, PictureSide));
  ShowScale();
}

void ViewNavigation::StepZoom(int steps, int x, int y) {
  // The ladder: -2 is fit, -1 is 1:1, then the zoom steps from 0.
  const int* step = std::find(std::begin(ZoomSteps), std::end(ZoomSteps), Wanted.Zoom);
  int at = step == std::end(ZoomSteps) ? -1 : int(step - std::begin(ZoomSteps));
  if (Wanted.Scale == ViewScale::Fit) at = -2;
  const int next = std::clamp(at + steps, ViewsDiffer() ? -2 : -1, int(std::size(ZoomSteps)) - 1);
  if (next == at) return;
  if (next == -2) {
    SpeedButton8->SetDown(true);
    ScaleChosen();
    return;
  }
  ZoomTo(next == -1 ? 1 : ZoomSteps[next], x, y);
}

void ViewNavigation::StepZoomAtPointer(int steps) {
  for (TPaintBox* area : Areas) {
    const QPoint at = area->mapFromGlobal(QCursor::pos());
    if (area->rect().contains(at) && ShowsPicture(area)) return StepZoom(steps, at.x(), at.y());
  }
  StepZoom(steps, PictureSide / 2, PictureSide / 2);
}

void ViewNavigation::PictureShown() {
  Wanted = Picture.View;
  ShowScale();
  UpdatePositionLine();
}

void ViewNavigation::ViewShown() { UpdatePositionLine(); }

void ViewNavigation::Forget() {
  Views->Drop();
  Wanted = Picture.View;
  DragFrom.reset();
  ShowScale();
}

bool ViewNavigation::ViewsDiffer() const {
  return !Picture.Path.empty() && (Picture.Width > PictureSide || Picture.Height > PictureSide);
}

ZoomGrid ViewNavigation::Grid() const { return GridBox->isChecked() ? ZoomGrid::On : ZoomGrid::Off; }

void ViewNavigation::RequestView(const PictureView& asked) {
  const PictureView view = Clamped(asked, Picture.Width, Picture.Height, PictureSide);
  if (view == Wanted) return;
  Wanted = view;
  // Every view of a picture that fits is cut from it whole, as it is held now.
  const PictureView held =
      ViewsDiffer() ? HeldFor(view, Picture.Held, Picture.Width, Picture.Height, PictureSide) : Picture.Held;
  if (held != Picture.Held) {
    Views->Request({Picture.Path, held, PictureSide, view, Picture.Grey});
    return;
  }
  // Within the pixels held: no decode, and none still to come.
  Views->Drop();
  Picture.View = view;
  UpdatePositionLine();
  OnRedraw();
}

void ViewNavigation::Arrived(const ViewRequest& request, LoadedPicture loaded) {
  // As for a load: an empty picture draws nothing, and the view shown stays.
  if (loaded.Rows().Empty()) {
    Forget();
    return;
  }
  // The file may have been replaced by another picture since its load: a
  // view that no longer lies inside it is asked for again, clamped.
  Picture.Width = loaded.FullWidth;
  Picture.Height = loaded.FullHeight;
  const PictureView inside = Clamped(request.View, Picture.Width, Picture.Height, PictureSide);
  if (inside != request.View) {
    Wanted = Clamped(request.Shown, Picture.Width, Picture.Height, PictureSide);
    Views->Request({request.Path, HeldFor(Wanted, inside, Picture.Width, Picture.Height, PictureSide), request.Side,
                    Wanted, request.Grey});
    return;
  }
  OnView(request, std::move(loaded));
}

void ViewNavigation::Failed(std::exception_ptr error) {
  // The view shown stays, and the buttons say so; a drag under way ends,
  // so that its next steps do not fail again.
  Forget();
  std::rethrow_exception(error);
}

bool ViewNavigation::AreaEvent(QObject* area, QEvent* event) {
  const auto* mouse = dynamic_cast<const QMouseEvent*>(event);
  if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && ShowsPicture(area)) {
    DragFrom = mouse->position().toPoint();
    DragStart = Wanted;
    ShowHand(static_cast<QWidget&>(*area));
  } else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
    DragFrom.reset();
    if (ShowsPicture(area)) ShowHand(static_cast<QWidget&>(*area));
  } else if (event->type() == QEvent::KeyPress && ShowsPicture(area)) {
    return AreaKey(static_cast<const QKeyEvent&>(*event));
  } else if (event->type() == QEvent::Wheel && ShowsPicture(area)) {
    // Ctrl+wheel zooms round the pointer, a notch a step.
    const auto& wheel = static_cast<const QWheelEvent&>(*event);
    if (!wheel.modifiers().testFlag(Qt::ControlModifier) || wheel.angleDelta().y() == 0) return false;
    const QPoint at = wheel.position().toPoint();
    Application->Dispatch([&] { StepZoom(wheel.angleDelta().y() > 0 ? 1 : -1, at.x(), at.y()); });
    return true;
  } else if (event->type() == QEvent::MouseMove) {
    if (ShowsPicture(area)) ShowHand(static_cast<QWidget&>(*area));
    // The hand tool: the picture follows the pointer.
    if (DragFrom && (mouse->buttons() & Qt::LeftButton)) {
      const QPoint pulled = *DragFrom - mouse->position().toPoint();
      const int zoom = DragStart.Zoom;
      RequestView(Moved(DragStart, pulled.x() / zoom, pulled.y() / zoom, Picture.Width, Picture.Height, PictureSide));
    }
  }
  return false;
}

bool ViewNavigation::AreaKey(const QKeyEvent& key) {
  // Shift turns the page keys sideways; Home and End go to the top-left and
  // bottom-right corners.
  const bool sideways = key.modifiers().testFlag(Qt::ShiftModifier);
  const int far = std::max(Picture.Width, Picture.Height);
  const int step = StepAt(KeyStep, Wanted.Zoom), page = StepAt(PageStep, Wanted.Zoom);
  switch (key.key()) {
    case Qt::Key_Left: MoveView(-step, 0); break;
    case Qt::Key_Right: MoveView(step, 0); break;
    case Qt::Key_Up: MoveView(0, -step); break;
    case Qt::Key_Down: MoveView(0, step); break;
    case Qt::Key_PageUp: sideways ? MoveView(-page, 0) : MoveView(0, -page); break;
    case Qt::Key_PageDown: sideways ? MoveView(page, 0) : MoveView(0, page); break;
    case Qt::Key_Home: MoveView(-far, -far); break;
    case Qt::Key_End: MoveView(far, far); break;
    default: return false;
  }
  return true;
}

void ViewNavigation::ShowHand(QWidget& area) const {
  const bool moves = !Picture.Name.empty() && Wanted.Scale == ViewScale::Full && (ViewsDiffer() || Wanted.Zoom > 1);
  if (!moves)
    area.unsetCursor();
  else
    area.setCursor(DragFrom ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

void ViewNavigation::ShowScale() {
  const bool zoomed = Wanted.Scale == ViewScale::Full && Wanted.Zoom > 1;
  // While zoomed neither "fit" nor "1:1" is down: the group lets go of both
  // only while it is not exclusive.
  QButtonGroup* group = SpeedButton8->group();
  if (group) group->setExclusive(false);
  SpeedButton8->SetDown(Wanted.Scale == ViewScale::Fit);
  SpeedButton9->SetDown(Wanted.Scale == ViewScale::Full && !zoomed);
  if (group) group->setExclusive(true);
  const int* step = std::find(std::begin(ZoomSteps), std::end(ZoomSteps), Wanted.Zoom);
  ZoomBox->setCurrentIndex(zoomed ? int(step - ZoomSteps) : -1);
}

void ViewNavigation::UpdatePositionLine() { Label10->SetCaption(PositionOf(Picture)); }

void DrawView(TCanvas& canvas, const PixelRows& work, const ShownPicture& picture, ZoomGrid grid) {
  const PictureView& view = picture.View;
  if (view.Scale == ViewScale::Fit || view.Zoom == 1) {
    canvas.Draw(0, 0, work);
    return;
  }
  // The whole pixels the view shows and the sliver of one more, as far as
  // the picture goes.
  const PictureRegion& region = picture.Region;
  const int left = region.Left + view.Left - picture.Held.Left, top = region.Top + view.Top - picture.Held.Top;
  const int span = ShownSpan(view, PictureSide) + 1;
  const PixelRows part{work.Row(top) + left, work.Stride, std::min(span, region.Left + region.Width - left),
                       std::min(span, region.Top + region.Height - top)};
  const int right = part.Width * view.Zoom, bottom = part.Height * view.Zoom;
  canvas.Brush = {bsSolid, clWhite};
  canvas.FillRect(Rect(right, 0, PictureSide, PictureSide));
  canvas.FillRect(Rect(0, bottom, right, PictureSide));
  canvas.DrawMagnified(part, view.Zoom);
  if (grid == ZoomGrid::Off || view.Zoom < GridZoom) return;
  // A line along the top and left edge of each pixel's square.
  canvas.Pen.Color = ZoomGridColor;
  canvas.Pen.Width = 1;
  for (int x = 0; x < std::min(right, PictureSide); x += view.Zoom) {
    canvas.MoveTo(x, 0);
    canvas.LineTo(x, std::min(bottom, PictureSide));
  }
  for (int y = 0; y < std::min(bottom, PictureSide); y += view.Zoom) {
    canvas.MoveTo(0, y);
    canvas.LineTo(std::min(right, PictureSide), y);
  }
}

std::string PositionOf(const ShownPicture& picture) {
  if (picture.Name.empty()) return {};
  const PictureView& view = picture.View;
  if (view.Scale == ViewScale::Full && view.Zoom > 1) {
    const int span = ShownSpan(view, PictureSide);
    return PositionLine(view, std::min(span, picture.Width - view.Left), std::min(span, picture.Height - view.Top),
                        1, picture.Width, picture.Height);
  }
  return PositionLine(view, picture.Region.Width, picture.Region.Height, picture.Block, picture.Width,
                      picture.Height);
}

std::string HeldPositionOf(const ShownPicture& picture) {
  if (picture.Name.empty()) return {};
  return PositionLine(picture.Held, picture.Region.Width, picture.Region.Height, picture.Block, picture.Width,
                      picture.Height);
}
