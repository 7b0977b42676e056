// The dither row under the right area: "no dither" (at start),
// "Floyd–Steinberg" or "ordered", and "linear light". It tells the window
// once for each change of the choice.
#pragma once

#include <QObject>

#include <functional>

#include "Dithering.h"

class QCheckBox;
class QRadioButton;
class QWidget;

class DitherRow : public QObject {
public:
  // Makes the row's controls on the window, at their places.
  explicit DitherRow(QWidget& window);

  QRadioButton *NoDitherButton, *FloydSteinbergButton, *OrderedButton;
  QCheckBox* LinearLightBox;

  DitherChoice Chosen() const;

  // Called after the choice changed, on the event loop's next turn.
  std::function<void()> OnChange;
};
