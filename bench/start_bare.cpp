// A bare Qt window of the main window's size, showing one label: the
// reference for start-up. The label makes it pay for setting up fonts, as
// any window with text does.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "FirstPaint.h"

int main(int argc, char* argv[]) {
  QApplication qtApplication(argc, argv);
  QWidget window;
  const FirstPaint watch([&window] { return &window; });
  window.resize(1259, 613);
  QLabel label("make tables", &window);
  label.move(16, 16);
  window.show();
  return QApplication::exec();
}
