// The program's start sequence, as app/main.cpp runs it, quitting after the
// first paint of the main window.
#include <QApplication>

#include "FirstPaint.h"
#include "Forms.h"
#include "MainForm.h"

int main(int argc, char* argv[]) {
  QApplication qtApplication(argc, argv);
  const FirstPaint watch([] { return static_cast<QWidget*>(Application->MainForm()); });
  Application->Initialize();
  Application->CreateForm(Form1);
  return Application->Run();
}
