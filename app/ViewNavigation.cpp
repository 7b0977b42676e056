#include "ViewNavigation.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

#include "Forms.h"
#include "PictureSide.h"

namespace {

// The hand tool's and the keys' steps, in picture pixels.
constexpr int KeyStep = 16, PageStep = 256;

}  // namespace

ViewNavigation::ViewNavigation(TForm& window, ShownPicture& picture, std::function<bool(const QObject*)> showsPicture)
    : QObject(&window), Picture(picture), ShowsPicture(std::move(showsPicture)) {
  SpeedButton8 = new TSpeedButton(&window, "fit", {.Tag = 8, .GroupIndex = 3});
  SpeedButton9 = new TSpeedButton(&window, "1:1", {.Tag = 9, .GroupIndex = 3, .Down = true});
  SetBounds(*SpeedButton8, 560, 16, 57, 22);
  SetBounds(*SpeedButton9, 624, 16, 57, 22);
  for (TSpeedButton* button : {SpeedButton8, SpeedButton9}) button->OnClick = [this](TObject*) { ScaleChosen(); };
  Label10 = new TLabel(&window, "");
  Label10->AutoSize = false;
  SetBounds(*Label10, 176, 568, 513, 17);
  Label10->setTextFormat(Qt::PlainText);
  Label10->setAccessibleName(tr("Position of the view"));
  Views = std::make_unique<ViewDecoder>(
      [this](const ViewRequest& request, LoadedPicture loaded) {
        Application->Dispatch([&] { Arrived(request, std::move(loaded)); });
      },
      [this](const ViewRequest&, std::exception_ptr error) { Application->Dispatch([&] { Failed(error); }); });
}

void ViewNavigation::ScaleChosen() {
  PictureView view = Wanted;
  view.Scale = SpeedButton8->Down() ? ViewScale::Fit : ViewScale::Full;
  RequestView(view);
}

void ViewNavigation::MoveView(int dx, int dy) {
  RequestView(Moved(Wanted, dx, dy, Picture.Width, Picture.Height, PictureSide));
}

void ViewNavigation::PictureShown() {
  Wanted = Picture.View;
  SpeedButton9->SetDown(true);
  UpdatePositionLine();
}

void ViewNavigation::ViewShown() { UpdatePositionLine(); }

void ViewNavigation::Forget() {
  Views->Drop();
  Wanted = Picture.View;
  DragFrom.reset();
  SpeedButton8->SetDown(Wanted.Scale == ViewScale::Fit);
  SpeedButton9->SetDown(Wanted.Scale == ViewScale::Full);
}

bool ViewNavigation::ViewsDiffer() const {
  return !Picture.Path.empty() && (Picture.Width > PictureSide || Picture.Height > PictureSide);
}

void ViewNavigation::RequestView(const PictureView& asked) {
  const PictureView view = Clamped(asked, Picture.Width, Picture.Height, PictureSide);
  if (view == Wanted) return;
  Wanted = view;
  if (ViewsDiffer()) {
    Views->Request({Picture.Path, view, PictureSide});
    return;
  }
  // Every view of a picture that fits shows it whole, as it is shown now.
  Picture.View = view;
  UpdatePositionLine();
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
    Wanted = inside;
    Views->Request({request.Path, inside, request.Side});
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
  } else if (event->type() == QEvent::MouseMove) {
    if (ShowsPicture(area)) ShowHand(static_cast<QWidget&>(*area));
    // The hand tool: the picture follows the pointer.
    if (DragFrom && (mouse->buttons() & Qt::LeftButton)) {
      const QPoint pulled = *DragFrom - mouse->position().toPoint();
      RequestView(Moved(DragStart, pulled.x(), pulled.y(), Picture.Width, Picture.Height, PictureSide));
    }
  }
  return false;
}

bool ViewNavigation::AreaKey(const QKeyEvent& key) {
  // Shift turns the page keys sideways; Home and End go to the top-left and
  // bottom-right corners.
  const bool sideways = key.modifiers().testFlag(Qt::ShiftModifier);
  const int far = std::max(Picture.Width, Picture.Height);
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

void ViewNavigation::ShowHand(QWidget& area) const {
  if (!ViewsDiffer() || Wanted.Scale == ViewScale::Fit)
    area.unsetCursor();
  else
    area.setCursor(DragFrom ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

void ViewNavigation::UpdatePositionLine() { Label10->SetCaption(PositionOf(Picture)); }

std::string PositionOf(const ShownPicture& picture) {
  if (picture.Name.empty()) return {};
  return PositionLine(picture.View, picture.Region.Width, picture.Region.Height, picture.Block, picture.Width,
                      picture.Height);
}
