#include "CompressedStep.h"

#include <utility>

#include "Forms.h"

CompressedStep::CompressedStep(Step step, QObject* parent) : QObject(parent), Work(std::move(step)) {
  // A zero-time timer fires once the events already waiting (the pointer's
  // moves among them) have been delivered.
  Turn.setSingleShot(true);
  Turn.setInterval(0);
  connect(&Turn, &QTimer::timeout, this, &CompressedStep::Run);
}

void CompressedStep::Post(const CodePoints& points) {
  Newest = points;
  if (!Running && !Turn.isActive()) Turn.start();
}

void CompressedStep::Flush() {
  Turn.stop();
  Run();
}

void CompressedStep::Run() {
  // A step that lets the event loop turn (a progress dialog) must not start
  // a second one inside it; what arrives meanwhile runs after it.
  if (Running || !Newest) return;
  const CodePoints points = *std::exchange(Newest, std::nullopt);
  Running = true;
  Application->Dispatch([&] { Work(points); });
  Running = false;
  if (Newest) Turn.start();
}
