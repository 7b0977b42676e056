#include "PointerLine.h"

#include <QMouseEvent>

#include "PictureSide.h"
#include "StatusLine.h"

PointerLine::PointerLine(TForm& window, const WindowState& state, std::function<bool(const QObject*)> showsChart)
    : QObject(&window), State(state), ShowsChart(std::move(showsChart)) {
  Label9 = new TLabel(&window, "");
  Label9->AutoSize = false;
  SetBounds(*Label9, 16, 590, 1227, 17);
  Label9->setTextFormat(Qt::PlainText);
  Label9->setAccessibleName(tr("Status line"));
}

void PointerLine::Follow(const QObject* area, const QEvent& event) {
  if (event.type() == QEvent::MouseMove) {
    const QPoint at = static_cast<const QMouseEvent&>(event).position().toPoint();
    const bool inside = at.x() >= 0 && at.y() >= 0 && at.x() < PictureSide && at.y() < PictureSide;
    Pointer = inside ? std::optional(at) : std::nullopt;
    Area = area;
  } else if (event.type() == QEvent::Leave) {
    Pointer.reset();
  } else {
    return;
  }
  Update();
}

void PointerLine::Update() {
  std::string line = PictureLine(State.Picture);
  const CodeTables* tables = State.Design.Tables == CodeTables{} ? nullptr : &State.Design.Tables;
  if (Pointer && ShowsChart(Area)) {
    // Over the chart: the value of the column and its code.
    if (Pointer->x() < 2 * 256) line = ChartLine(Pointer->x() / 2, tables);
  } else if (Pointer && State.Pictures.Content == OriginalContent::Picture) {
    // Only over the picture shown: what lies beside it is left from others.
    const ShownPicture& shown = State.Picture;
    const PictureRegion& region = shown.Region;
    const bool onPicture = Pointer->x() >= region.Left && Pointer->x() < region.Left + region.Width &&
                           Pointer->y() >= region.Top && Pointer->y() < region.Top + region.Height;
    if (onPicture) {
      const std::uint32_t original = State.Pictures.OriginalRows().Row(Pointer->y())[Pointer->x()];
      // In the picture's own pixels: a fit view's pixel at its block's corner.
      const bool fit = shown.View.Scale == ViewScale::Fit;
      const int x = fit ? Pointer->x() * shown.Block : Pointer->x() + shown.View.Left;
      const int y = fit ? Pointer->y() * shown.Block : Pointer->y() + shown.View.Top;
      line = PixelLine(x, y, original, tables);
    }
  }
  Label9->SetCaption(line);
}
