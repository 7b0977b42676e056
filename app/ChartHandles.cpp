#include "ChartHandles.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int Baseline = 512;  // the chart's row of code 0
constexpr int CodeStep = 32;   // rows per code
constexpr int TopCode = CodeCount - 1;
constexpr int TopValue = 255;

// A point's coordinates by its index, for reading and for writing.
template <class Points>
auto& XOf(Points& points, int index) {
  return index == 0 ? points.X1 : index == 1 ? points.X2 : points.X3;
}
template <class Points>
auto& YOf(Points& points, int index) {
  return index == 0 ? points.Y1 : index == 1 ? points.Y2 : points.Y3;
}

// One square outline of the given radius around a centre, each pixel once.
void DrawSquare(TCanvas& canvas, QPoint centre, int radius) {
  const int left = centre.x() - radius, right = centre.x() + radius;
  const int top = centre.y() - radius, bottom = centre.y() + radius;
  canvas.MoveTo(left, top);
  canvas.LineTo(right, top);
  canvas.LineTo(right, bottom);
  canvas.LineTo(left, bottom);
  canvas.LineTo(left, top);
}

bool Within(QPoint pixel, QPoint centre) {
  const QPoint offset = pixel - centre;
  return std::abs(offset.x()) <= HandleRadius && std::abs(offset.y()) <= HandleRadius;
}

}  // namespace

QPoint HandleCentre(const CodePoints& points, int index) {
  return {2 * YOf(points, index), Baseline - CodeStep * XOf(points, index)};
}

ChartPosition ChartPositionOf(QPoint pixel) {
  // Clamped to the area first, so that the divisions below see no negative
  // numbers; row 0 lies past code 15 and column 510 is value 255.
  const int row = std::clamp(pixel.y(), 0, Baseline);
  const int column = std::clamp(pixel.x(), 0, 2 * TopValue);
  const int code = std::min((Baseline - row + CodeStep / 2) / CodeStep, TopCode);
  return {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>((column + 1) / 2)};
}

void DrawChartHandles(TCanvas& canvas, const CodePoints& points, int selected) {
  canvas.Pen.Color = HandleColor;
  canvas.Pen.Width = 1;
  for (int index = 0; index < HandleCount; ++index) {
    DrawSquare(canvas, HandleCentre(points, index), HandleRadius);
    if (index == selected) DrawSquare(canvas, HandleCentre(points, index), HandleRadius - HandleRingGap);
  }
}

ChartHandles::ChartHandles(QWidget& area) : QObject(&area), Area(area) {
  // Moves without a button pressed show over which handle the pointer is.
  Area.setMouseTracking(true);
  Area.installEventFilter(this);
}

void ChartHandles::SetUse(HandleUse use) {
  if (use == HandleUse::Off) EndDrag();
  CurrentUse = use;
  Area.unsetCursor();
}

void ChartHandles::SetPoints(const CodePoints& points) {
  // The fields echo each drag step back; only other points end a drag.
  if (points == Current) return;
  EndDrag();
  Current = points;
}

void ChartHandles::Select(int index) {
  if (index < NoHandle || index >= HandleCount) index = NoHandle;
  if (index == SelectedHandle) return;
  SelectedHandle = index;
  emit SelectionChanged(index);
}

void ChartHandles::Draw(TCanvas& canvas) const {
  if (CurrentUse == HandleUse::On) DrawChartHandles(canvas, Current, SelectedHandle);
}

bool ChartHandles::eventFilter(QObject* watched, QEvent* event) {
  if (CurrentUse == HandleUse::Off) return QObject::eventFilter(watched, event);
  if (watched == &Area) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        return MousePress(static_cast<const QMouseEvent&>(*event));
      case QEvent::MouseMove:
        return MouseMove(static_cast<const QMouseEvent&>(*event));
      case QEvent::MouseButtonRelease:
        return MouseRelease(static_cast<const QMouseEvent&>(*event));
      default:
        break;
    }
  }
  if (event->type() == QEvent::KeyPress) return KeyPress(static_cast<const QKeyEvent&>(*event));
  return QObject::eventFilter(watched, event);
}

int ChartHandles::HandleAt(QPoint pixel) const {
  // The nearest centre among the handles whose square holds the pixel; on a
  // tie the later handle, which is drawn over the earlier.
  int nearest = NoHandle, nearestDistance = 0;
  for (int index = 0; index < HandleCount; ++index) {
    const QPoint centre = HandleCentre(Current, index);
    if (!Within(pixel, centre)) continue;
    const QPoint offset = pixel - centre;
    const int distance = QPoint::dotProduct(offset, offset);
    if (nearest == NoHandle || distance <= nearestDistance) {
      nearest = index;
      nearestDistance = distance;
    }
  }
  return nearest;
}

bool ChartHandles::MousePress(const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton) return false;
  const QPoint pixel = event.position().toPoint();
  const int index = HandleAt(pixel);
  if (index == NoHandle) return false;
  ++Gesture;
  Dragged = index;
  Grip = pixel - HandleCentre(Current, index);
  DragStart = Current;
  Select(index);
  Area.setCursor(Qt::ClosedHandCursor);
  return true;
}

bool ChartHandles::MouseMove(const QMouseEvent& event) {
  const QPoint pixel = event.position().toPoint();
  if (Dragged == NoHandle) {
    ShowHover(pixel);
    return false;
  }
  // A release that never reached the area (a popup took the pointer) ends
  // the drag at the last position.
  if (!(event.buttons() & Qt::LeftButton)) {
    FinishDrag(pixel);
    return false;
  }
  if (MoveTo(Dragged, ChartPositionOf(pixel - Grip))) emit PointsMoved(Current, Gesture);
  return true;
}

bool ChartHandles::MouseRelease(const QMouseEvent& event) {
  if (Dragged == NoHandle || event.button() != Qt::LeftButton) return false;
  FinishDrag(event.position().toPoint());
  return true;
}

void ChartHandles::FinishDrag(QPoint pixel) {
  const CodePoints before = DragStart;
  EndDrag();
  ShowHover(pixel);
  if (!(before == Current)) emit DragFinished(before, Current, Gesture);
}

bool ChartHandles::KeyPress(const QKeyEvent& event) {
  if (SelectedHandle == NoHandle || Dragged != NoHandle) return false;
  int codeStep = 0, valueStep = 0;
  switch (event.key()) {
    case Qt::Key_Escape: Select(NoHandle); return true;
    case Qt::Key_Up: codeStep = 1; break;
    case Qt::Key_Down: codeStep = -1; break;
    case Qt::Key_Right: valueStep = 1; break;
    case Qt::Key_Left: valueStep = -1; break;
    default: return false;
  }
  if (!event.isAutoRepeat()) ++Gesture;
  // Up and Down go to the next code that no other point has, as a drag
  // passes over the taken ones; a point typed above the chart comes back
  // onto it at the top code.
  int code = XOf(Current, SelectedHandle);
  if (codeStep != 0) {
    code = std::clamp(code + codeStep, 0, TopCode);
    while (code >= 0 && code <= TopCode && CodeTaken(SelectedHandle, code)) code += codeStep;
    if (code < 0 || code > TopCode) return true;
  }
  const int value = std::clamp(YOf(Current, SelectedHandle) + valueStep, 0, TopValue);
  if (MoveTo(SelectedHandle, {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(value)}))
    emit PointsMoved(Current, Gesture);
  return true;
}

bool ChartHandles::CodeTaken(int index, int code) const {
  for (int other = 0; other < HandleCount; ++other)
    if (other != index && XOf(Current, other) == code) return true;
  return false;
}

bool ChartHandles::MoveTo(int index, ChartPosition position) {
  if (CodeTaken(index, position.Code)) return false;
  if (XOf(Current, index) == position.Code && YOf(Current, index) == position.Value) return false;
  XOf(Current, index) = position.Code;
  YOf(Current, index) = position.Value;
  return true;
}

void ChartHandles::ShowHover(QPoint pixel) {
  if (HandleAt(pixel) == NoHandle)
    Area.unsetCursor();
  else
    Area.setCursor(Qt::OpenHandCursor);
}

void ChartHandles::EndDrag() {
  Dragged = NoHandle;
  Area.unsetCursor();
}
