// The program: the application object, the one window, the message loop;
// a picture named on the command line is loaded into it.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

const char* const UsageText =
    "Usage: curvequant [PICTURE]\n"
    "Opens the curvequant window, with PICTURE (.bmp, .jpg, .jpeg or .png) loaded\n"
    "when one is named. Qt's own options (-platform, -style, ...) are taken too.\n"
    "\n"
    "  --help      this text\n"
    "  --version   the program's version\n"
    "\n"
    "curvequant-cli does the same work for whole pictures and many files, without\n"
    "a window. See curvequant(1) and curvequant-cli(1).\n";

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before Qt starts, so that they work where there is no display.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(UsageText, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("curvequant " CURVEQUANT_VERSION);
    return 0;
  }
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
