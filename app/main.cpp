// The program: the application object, the one window, the message loop;
// a picture named on the command line is loaded into it.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Forms.h"
#include "MainForm.h"

namespace {

// Without a display Qt would abort with a long backtrace; one clear line
// says more. A platform chosen explicitly (offscreen, say) is left to Qt.
bool HasDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!HasDisplay()) {
    std::fputs("curvequant: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n",
               stderr);
    return 1;
  }
  QApplication qtApplication(argc, argv);
  Application->Initialize();
  Application->CreateForm(Form1);
  // A picture named on the command line loads as if chosen in the dialog,
  // once the window is up, so that an error shows over it.
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() > 1) {
    const std::string path = arguments[1].toStdString();
    QTimer::singleShot(0, Form1, [path] { Application->Dispatch([&] { Form1->LoadPicture(path); }); });
  }
  return Application->Run();
}
