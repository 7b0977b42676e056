// Live design: while "live" is on, every change of the points (a drag of a
// handle on the chart, an arrow key, an edit of a field) makes the tables
// and, when a picture is there, rounds it at once, with no button pressed.
// Errors then go to a message line instead of a box, and the last good
// tables stay. Beside it the history of the points, which every successful
// "make tables" feeds, whether live is on or off.
//
// The window owns one and calls it at two places: after "make tables" has
// stored new tables (TablesMade) and after it drew the chart (ChartDrawn).
// Everything else it learns from the window's controls' own signals.
#pragma once

#include <QObject>
#include <QUndoStack>

#include <string>

#include "CodeTables.h"
#include "CompressedStep.h"

class ChartHandles;
class QCheckBox;
class TForm1;
class TLabel;
struct WindowDesign;

class LiveDesign : public QObject {
public:
  // Makes the "live" check box and the message line on the window, the
  // handles on its right area and the history keys; the window's fields
  // must exist.
  explicit LiveDesign(TForm1& form);

  QCheckBox* LiveBox;
  TLabel* MessageLine;
  ChartHandles* Handles;
  QUndoStack History;

  bool IsOn() const;

  // "make tables" stored new tables; before is the design it replaced. One
  // history step, unless there were no tables before or the points are the
  // same.
  void TablesMade(const WindowDesign& before);
  // "best tables" put tables in force that no points made: no handles until
  // points make tables again.
  void TablesFitted();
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
  void ApplyHistory(const CodePoints& points);
  void AdoptPoints(const CodePoints& points);
  void ShowDesign();
  void DrawChart();
  // One history step from the design before to the points in force.
  void Record(const WindowDesign& before, int gesture);
  void UpdateHandleUse();
  bool ChartShown() const;
  void SetFields(const CodePoints& points);
  void ShowMessage(const std::string& text);
  // Runs a live change; an error of the system's goes to the message line.
  template <class Change>
  void Attempt(Change change);

  TForm1& Form;
  CompressedStep Compressed;
  int PendingGesture = 0;
  std::string MessageText;
};
