// The history of the tables in force: one undo step for each change of
// them, whatever made it, on Qt's QUndoStack.
//
// How the window wires it:
//   QUndoStack History;  History.setUndoLimit(100);  // before the first push
//   AddHistoryKeys(*this, History);
//   after each change of the tables in force (make tables, a live change,
//   best curve, best tables):
//     History.push(new HistoryStep<Value>(before, after, apply, FirstRedo::AlreadyApplied, gesture));
//   with gesture NoGesture for a button or a typed change, and the gesture
//   of ChartHandles::PointsMoved for a drag or arrow-key step, so that all
//   steps of one drag fold into one.
// Never call History.setClean(): QUndoStack merges nothing into the clean
// step, so a drag would leave a step per move there.
#pragma once

#include <QUndoCommand>

#include <functional>
#include <utility>

#include "CodeTables.h"

class QUndoStack;
class QWidget;

// Whether pushing the step applies its new value: a window that already
// made the tables records them with AlreadyApplied.
enum class FirstRedo { Apply, AlreadyApplied };

// A gesture number of 0 never merges.
inline constexpr int NoGesture = 0;

// The id QUndoStack compares before it asks a step to merge; the gesture
// decides whether it does.
inline constexpr int HistoryStepId = 0x43510001;

// A value changed from before to after; what a step does with a value is
// the window's: it puts points in the fields, makes their tables and rounds
// again when a picture is there. Steps of the same gesture, one right after
// the other, fold into one that goes from the first before to the last
// after; one that ends where it began leaves no step.
template <class Value>
class HistoryStep : public QUndoCommand {
public:
  using Apply = std::function<void(const Value&)>;

  HistoryStep(const Value& before, const Value& after, Apply apply, FirstRedo firstRedo, int gesture = NoGesture)
      : From(before), To(after), Applied(std::move(apply)), NextRedo(firstRedo), Gesture(gesture) {}

  int id() const override { return Gesture == NoGesture ? -1 : HistoryStepId; }
  bool mergeWith(const QUndoCommand* other) override {
    const auto* next = dynamic_cast<const HistoryStep*>(other);
    if (!next || next->Gesture != Gesture) return false;
    To = next->To;
    setObsolete(From == To);
    return true;
  }
  void undo() override { Applied(From); }
  void redo() override {
    if (std::exchange(NextRedo, FirstRedo::Apply) == FirstRedo::Apply) Applied(To);
  }

  const Value& Before() const { return From; }
  const Value& After() const { return To; }

private:
  Value From, To;
  Apply Applied;
  FirstRedo NextRedo;
  int Gesture;
};

// The points alone, as the chart's handles move them.
using PointsChange = HistoryStep<CodePoints>;
using ApplyPoints = PointsChange::Apply;

// Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, anywhere in the window. They
// win over a line edit's own undo of its text, which would otherwise take
// the keys whenever a field has the focus.
void AddHistoryKeys(QWidget& window, QUndoStack& history);
