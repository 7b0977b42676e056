// The application object with its default error handler, and the form: a
// top-level window whose controls sit at fixed client coordinates. Where the
// window cannot be as large as its client area, that area scrolls.
#pragma once

#include <QButtonGroup>
#include <QImage>
#include <QScrollArea>
#include <QWidget>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Graphics.h"

using TObject = QObject;
using TNotifyEvent = std::function<void(TObject* Sender)>;

// What every component carries: an integer set in the layout.
struct TComponent {
  int Tag = 0;
};

class TForm : public QWidget {
public:
  TForm();

  TNotifyEvent OnCreate, OnPaint, OnDestroy;

  // The canvas of the client area, valid while OnPaint runs.
  TCanvas& Canvas() { return *PaintCanvas; }

  // Place and client size: the place is the outer one, frame included where
  // there is one; a frame adds to the size instead of taking from the client
  // area, unless the screen has no room for it.
  void SetBounds(int left, int top, int width, int height);
  void SetCaption(const std::string& caption);

  // The exclusive group of the speed buttons with this group index.
  QButtonGroup& SpeedButtonGroup(int groupIndex);

protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  class ClientArea;

  // Controls made with the form as their parent move into the client area,
  // at the same coordinates, once they are polished (at the latest when the
  // form is first shown).
  void Adopt(QWidget& control);
  // Makes the window no larger than the available area of its screen and
  // puts its frame at the place given, or onto that area where it would not
  // fit there (PlaceOnScreen).
  void KeepOnScreen(QPoint place);
  void PaintClient(QWidget& client);

  ClientArea* Client;
  QScrollArea* Scroller;
  std::optional<QPoint> AskedPlace;  // until the window is first shown
  QSize KnownFrame;  // what the frame adds to the client size, as last seen
  QImage Surface;
  std::unique_ptr<TCanvas> PaintCanvas;
  std::map<int, std::unique_ptr<QButtonGroup>> Groups;
};

// Where a window's frame, of the size and at the place given, goes on an
// available area of the screen: where it is, where it fits; else moved, left
// and up (or right and down), just enough to fit; at the area's left or top
// edge along a side where it is larger than the area.
QPoint PlaceOnScreen(const QRect& frame, const QRect& available);

// The message the error box shows: the exception's message, with a full
// stop added when its last character sorts after ".".
std::string ErrorBoxText(std::string_view message);

class TApplication {
public:
  void Initialize();

  // Creates a form, stores it in the reference and runs its OnCreate; an
  // error there is shown and the form is kept all the same. The first form
  // created becomes the main form.
  template <class Form>
  void CreateForm(Form*& reference) {
    auto* form = new Form;
    reference = form;
    AddForm(form);
  }

  // Shows the main form and runs the message loop until it is closed, then
  // destroys the forms. Returns the program's exit code.
  int Run();

  // Runs OnDestroy of every form, then deletes them, newest first.
  void DestroyForms();

  // Runs a handler; what it throws goes to HandleException. The one place
  // where the system's errors are caught.
  void Dispatch(const std::function<void()>& handler);

  // The default error handler: the message in an error box with a stop icon
  // and an OK button. OnException, when set, takes its place.
  void HandleException(const std::exception& error);
  std::function<void(const std::exception&)> OnException;

  TForm* MainForm() const { return Forms.empty() ? nullptr : Forms.front(); }

private:
  void AddForm(TForm* form);
  std::vector<TForm*> Forms;
};

extern TApplication* const Application;
