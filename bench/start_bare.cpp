// A bare Qt window of the main window's size: the reference for start-up.
#include <QApplication>
#include <QWidget>

#include "FirstPaint.h"

int main(int argc, char* argv[]) {
  QApplication qtApplication(argc, argv);
  QWidget window;
  const FirstPaint watch([&window] { return &window; });
  window.resize(1259, 613);
  window.show();
  return QApplication::exec();
}
