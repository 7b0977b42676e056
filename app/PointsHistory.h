// The history of the points: one undo step per successful "make tables",
// whatever made them, on Qt's QUndoStack.
//
// How the window wires it:
//   QUndoStack History;  History.setUndoLimit(100);  // before the first push
//   AddHistoryKeys(*this, History);
//   after each successful "make tables" (button, live change, best curve):
//     History.push(new PointsChange(lastGood, made, ApplyPoints, FirstRedo::AlreadyApplied, gesture));
//   with gesture NoGesture for a button or a typed change, and the gesture
//   of ChartHandles::PointsMoved for a drag or arrow-key step, so that all
//   steps of one drag fold into one.
// Never call History.setClean(): QUndoStack merges nothing into the clean
// step, so a drag would leave a step per move there.
#pragma once

#include <QUndoCommand>

#include <functional>

#include "CodeTables.h"

class QUndoStack;
class QWidget;

// What a step does with its points: the window puts them in the fields,
// makes the tables and rounds again when a picture is there.
using ApplyPoints = std::function<void(const CodePoints&)>;

// Whether pushing the step applies its new points: a window that already
// made the tables records them with AlreadyApplied.
enum class FirstRedo { Apply, AlreadyApplied };

// A gesture number of 0 never merges.
inline constexpr int NoGesture = 0;

// The points changed from before to after. Steps of the same gesture, one
// right after the other, fold into one that goes from the first before to
// the last after; one that ends where it began leaves no step.
class PointsChange : public QUndoCommand {
public:
  PointsChange(const CodePoints& before, const CodePoints& after, ApplyPoints apply, FirstRedo firstRedo,
               int gesture = NoGesture);

  int id() const override;
  bool mergeWith(const QUndoCommand* other) override;
  void undo() override;
  void redo() override;

  const CodePoints& Before() const { return From; }
  const CodePoints& After() const { return To; }

private:
  CodePoints From, To;
  ApplyPoints Apply;
  FirstRedo NextRedo;
  int Gesture;
};

// Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, anywhere in the window. They
// win over a line edit's own undo of its text, which would otherwise take
// the keys whenever a field has the focus.
void AddHistoryKeys(QWidget& window, QUndoStack& history);
