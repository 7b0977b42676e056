// Live design: while "live" is on, every change of the points (a drag of a
// handle on the chart, an arrow key, an edit of a field) makes the tables
// and, when a picture is there, rounds it at once, with no button pressed.
// Errors then go to a message line instead of a box, and the last good
// tables stay. Beside it the history of the points, which every successful
// "make tables" feeds, whether live is on or off.
//
// The window owns one, hands it what it needs (LiveWindow) and calls it at
// two places: after it put new tables in force (TablesChanged) and after it
// drew the chart (ChartDrawn). Everything else it learns from the window's
// controls' own signals.
#pragma once

#include <QObject>
#include <QUndoStack>

#include <array>
#include <functional>
#include <string>

#include "CodeTables.h"
#include "CompressedStep.h"
#include "Controls.h"
#include "WindowState.h"

class ChartHandles;
class QCheckBox;

// What live design reaches of the window: the six fields, the right area
// and its "code table" button, the design, and the one way the window shows
// a changed design (the chart, and the roundings when a picture is there).
struct LiveWindow {
  TForm& Window;
  std::array<TEdit*, 6> Fields;  // x1, y1, x2, y2, x3, y3
  TPaintBox& ChartArea;
  TSpeedButton& ChartButton;
  QWidget& TabBefore;  // the control the "live" box follows in the tab order
  WindowDesign& Design;
  std::function<void()> ShowDesign;
  std::function<void(TCanvas&)> DrawChart;  // the design's chart as the window shows it
};

class LiveDesign : public QObject {
public:
  // Makes the "live" check box and the message line on the window, the
  // handles on its right area and the history keys; the window's fields
  // must exist.
  explicit LiveDesign(LiveWindow window);

  QCheckBox* LiveBox;
  TLabel* MessageLine;
  ChartHandles* Handles;
  QUndoStack History;

  bool IsOn() const;

  // The window put new tables in force ("make tables", "best tables");
  // before is what they replaced. One history step, unless there were no
  // tables before or nothing changed. Tables that no points made take no
  // handles until points make tables again.
  void TablesChanged(const TablesInForce& before);
  // The chart was drawn on the right area: the handles go over it.
  void ChartDrawn();

  // One live step: the tables of these points, the chart, the roundings,
  // the difference and the figures, or the error on the message line. Steps
  // of one gesture (a drag, a held key) fold into one history step.
  void Step(const CodePoints& points, int gesture);

  // The full text of the message line; empty when the points are good.
  const std::string& Message() const { return MessageText; }

  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void LiveToggled();
  void FieldEdited();
  void PointsMoved(const CodePoints& points, int gesture);
  void ApplyHistory(const TablesInForce& tables);
  void AdoptPoints(const CodePoints& points);
  void ShowDesign();
  void DrawChart();
  // One history step from the design before to the points in force.
  void Record(const TablesInForce& before, int gesture);
  void UpdateHandleUse();
  bool ChartShown() const;
  void SetFields(const CodePoints& points);
  void ShowMessage(const std::string& text);
  // Runs a live change; an error of the system's goes to the message line.
  template <class Change>
  void Attempt(Change change);

  LiveWindow Form;
  CompressedStep Compressed;
  int PendingGesture = 0;
  std::string MessageText;
};
