// The status line along the bottom of the window: what lies under the
// pointer while it is over a drawing area (a pixel of the picture shown, or
// a column of the chart), else the picture's size, name and warnings, and
// whether the tables in force skip codes.
#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

#include "Controls.h"
#include "WindowState.h"

class QEvent;

class PointerLine : public QObject {
public:
  // Makes the line on the window. It reads the state it is given;
  // showsChart tells whether an area shows the code chart.
  PointerLine(TForm& window, const WindowState& state, std::function<bool(const QObject*)> showsChart);

  TLabel* Label9;

  // A pointer's move over an area or its leaving; then Update.
  void Follow(const QObject* area, const QEvent& event);
  // Says again what lies under the pointer, from the state as it is now.
  void Update();

private:
  const WindowState& State;
  std::function<bool(const QObject*)> ShowsChart;
  // Where the pointer is, while it is over a drawing area, and which.
  std::optional<QPoint> Pointer;
  const QObject* Area = nullptr;
};
