// The three points as handles on the code chart: an event filter on the
// chart's drawing area that owns the points while they are dragged or moved
// by the keyboard, and the drawing of the handles over the chart.
//
// Point (x, y) sits at column 2 y and row 512 - 32 x, the chart's own
// coordinates. The window hands the points in with SetPoints and hears of
// every change through PointsMoved; it never sees a mouse position.
#pragma once

#include <QObject>
#include <QPoint>

#include "CodeTables.h"
#include "Graphics.h"

class QKeyEvent;
class QMouseEvent;
class QWidget;

// A handle is a square outline of HandleSide pixels centred on its point;
// the selected one has a second outline HandleRingGap pixels inside it.
// Magenta: the chart draws in white, black, blue, a pale blue grid and two
// oranges, never in it.
inline constexpr TColor HandleColor = 0x00FF00FF;
inline constexpr int HandleRadius = 5;
inline constexpr int HandleSide = 2 * HandleRadius + 1;
inline constexpr int HandleRingGap = 2;

// The handles' order: point 1, 2 and 3 of the fields.
inline constexpr int HandleCount = 3;
inline constexpr int NoHandle = -1;

// The centre of point index's handle in the chart's pixels.
QPoint HandleCentre(const CodePoints& points, int index);

// The point of a chart pixel: the row to the nearest code 0 to 15 and the
// column to the nearest value 0 to 255, clamped; a pixel halfway between two
// goes to the higher one.
struct ChartPosition {
  std::uint8_t Code, Value;
};
ChartPosition ChartPositionOf(QPoint pixel);

// Draws the outlines of the three handles over a drawn chart, clipped to the
// canvas; every other pixel keeps its colour. Drawn in the order 1, 2, 3,
// so a later handle lies over an earlier one. selected is a handle's index
// or NoHandle.
void DrawChartHandles(TCanvas& canvas, const CodePoints& points, int selected);

// Whether the handles answer and are drawn: the window turns them on while
// "live" is on and the right area shows the chart.
enum class HandleUse { Off, On };

class ChartHandles : public QObject {
  Q_OBJECT
public:
  // Watches the area's mouse events from now on; the handles start off.
  explicit ChartHandles(QWidget& area);

  void SetUse(HandleUse use);
  HandleUse Use() const { return CurrentUse; }

  // The points as the fields show them; no signal. Points other than the
  // handles' own end a drag under way.
  void SetPoints(const CodePoints& points);
  const CodePoints& Points() const { return Current; }

  // The handle the arrow keys move: 0, 1, 2, or NoHandle for none.
  void Select(int index);
  int Selected() const { return SelectedHandle; }

  // The handles over the chart on this canvas; nothing while they are off.
  void Draw(TCanvas& canvas) const;

  // Mouse events of the area; arrow keys and Escape from any object this
  // filter is installed on (the window installs it on the six fields).
  bool eventFilter(QObject* watched, QEvent* event) override;

signals:
  // Every change of the points by a drag step or an arrow key. All moves of
  // one drag, or of one held arrow key, share a gesture number; the next
  // press starts a new one.
  void PointsMoved(const CodePoints& points, int gesture);
  // The left button let go after a drag that moved its point.
  void DragFinished(const CodePoints& before, const CodePoints& after, int gesture);
  // The selected handle changed, so the handles must be drawn again.
  void SelectionChanged(int index);

private:
  bool MousePress(const QMouseEvent& event);
  bool MouseMove(const QMouseEvent& event);
  bool MouseRelease(const QMouseEvent& event);
  bool KeyPress(const QKeyEvent& event);
  void FinishDrag(QPoint pixel);
  int HandleAt(QPoint pixel) const;
  bool CodeTaken(int index, int code) const;
  // Moves a point when no other point has the code; true when it moved.
  bool MoveTo(int index, ChartPosition position);
  void ShowHover(QPoint pixel);
  void EndDrag();

  QWidget& Area;
  HandleUse CurrentUse = HandleUse::Off;
  CodePoints Current;
  int SelectedHandle = NoHandle;
  int Gesture = 0;
  // The drag under way: its handle, where the pointer took hold of it
  // relative to the centre, and the points when it began.
  int Dragged = NoHandle;
  QPoint Grip;
  CodePoints DragStart;
};
