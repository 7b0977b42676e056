// Runs a step with the newest points handed to it, at most once per turn of
// the event loop: points that arrive while a step is waiting or running
// replace the waiting ones, so a step never queues up behind the mouse and
// the last points handed in are always the last ones stepped.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

#include "CodeTables.h"

class CompressedStep : public QObject {
public:
  // The step runs through the application's Dispatch, so that whatever it
  // throws reaches the one error handler.
  using Step = std::function<void(const CodePoints&)>;
  explicit CompressedStep(Step step, QObject* parent = nullptr);

  // Keeps the points as the newest and asks for a step on the next turn.
  void Post(const CodePoints& points);
  // Runs the waiting step now (e.g. when a drag ends); nothing when none waits.
  void Flush();
  bool Waiting() const { return Newest.has_value(); }

private:
  void Run();

  Step Work;
  std::optional<CodePoints> Newest;
  bool Running = false;
  QTimer Turn;
};
