#include "PointsHistory.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QUndoStack>
#include <QWidget>

#include <utility>

namespace {

const QList<QKeySequence> UndoKeys = {QKeySequence(Qt::CTRL | Qt::Key_Z)};
const QList<QKeySequence> RedoKeys = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                      QKeySequence(Qt::CTRL | Qt::Key_Y)};

bool IsHistoryKey(const QKeyEvent& event) {
  const QKeySequence pressed(event.keyCombination());
  return UndoKeys.contains(pressed) || RedoKeys.contains(pressed);
}

// A line edit claims Ctrl+Z and Ctrl+Y for its own text before shortcuts are
// looked at; this filter declines that claim for the window's fields.
class HistoryKeysFirst : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride && qobject_cast<QLineEdit*>(watched) &&
        IsHistoryKey(static_cast<const QKeyEvent&>(*event)))
      return true;  // eaten and left unaccepted: the window's shortcut runs
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void AddHistoryKeys(QWidget& window, QUndoStack& history) {
  QAction* undo = history.createUndoAction(&window);
  undo->setShortcuts(UndoKeys);
  QAction* redo = history.createRedoAction(&window);
  redo->setShortcuts(RedoKeys);
  for (QAction* action : {undo, redo}) {
    action->setShortcutContext(Qt::WindowShortcut);
    window.addAction(action);
  }
  // The fields that exist now; the window calls this after making them.
  auto* filter = new HistoryKeysFirst(&window);
  for (QLineEdit* field : window.findChildren<QLineEdit*>()) field->installEventFilter(filter);
}
