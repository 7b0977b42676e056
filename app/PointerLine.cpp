#include "PointerLine.h"

#include <QMouseEvent>

#include "FallingPoints.h"
#include "PictureSide.h"
#include "StatusLine.h"

namespace {

// Said first while the areas show the original in place of their views.
constexpr const char* HeldLine = "original (B held)";

}  // namespace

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
  const CodeTables* tables = State.Design.Tables == CodeTables{} ? nullptr : &State.Design.Tables;
  std::string line = PictureLine(State.Picture);
  // Tables that skip codes are said for as long as they are in force.
  if (const std::optional<int> fall = tables ? FirstFall(tables->SwitchPoints) : std::nullopt)
    line = line.empty() ? FallingPointsWarning(*fall) : line + " · " + FallingPointsWarning(*fall);
  if (Pointer && ShowsChart(Area)) {
    // Over the chart: the value of the column and its code.
    if (Pointer->x() < 2 * 256) line = ChartLine(Pointer->x() / 2, tables);
  } else if (Pointer && State.Pictures.Content == OriginalContent::Picture) {
    // Only over the picture shown: what lies beside it is left from others.
    if (const std::optional<PointOnPicture> point = PointAt(State.Picture, Pointer->x(), Pointer->y())) {
      const std::uint32_t original = State.Pictures.OriginalRows().Row(point->WorkY)[point->WorkX];
      line = PixelLine(point->X, point->Y, original, tables);
    }
  }
  if (State.OriginalHeld) line = line.empty() ? std::string(HeldLine) : HeldLine + (" · " + line);
  Label9->SetCaption(line);
}
