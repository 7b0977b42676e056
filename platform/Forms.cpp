#include "Forms.h"

#include <QApplication>
#include <QChildEvent>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <new>

#include "Exceptions.h"
#include "FreshMemory.h"

namespace {
TApplication TheApplication;
}
TApplication* const Application = &TheApplication;

// What the form shows inside its scroll area: the controls, on the window's
// colour and whatever OnPaint draws. It is never smaller than the client
// size that SetBounds gave.
class TForm::ClientArea : public QWidget {
public:
  explicit ClientArea(TForm& form) : Form(form) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
  void paintEvent(QPaintEvent*) override { Form.PaintClient(*this); }

private:
  TForm& Form;
};

TForm::TForm() : Client(new ClientArea(*this)), Scroller(new QScrollArea(this)) {
  // "MS Sans Serif" where it exists; Liberation Sans is close in width.
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
  font.setPixelSize(11);
  setFont(font);
  Scroller->setFrameShape(QFrame::NoFrame);
  Scroller->setFocusPolicy(Qt::NoFocus);  // not a stop of the Tab order
  Scroller->setWidgetResizable(true);
  Scroller->setWidget(Client);
}

void TForm::SetBounds(int left, int top, int width, int height) {
  AskedPlace = QPoint(left, top);
  Client->setMinimumSize(width, height);
  move(left, top);
  resize(width, height);
}

bool TForm::event(QEvent* event) {
  if (event->type() == QEvent::ChildPolished) {
    auto* control = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
    if (control && control != Scroller && !control->isWindow()) Adopt(*control);
  }
  return QWidget::event(event);
}

void TForm::Adopt(QWidget& control) {
  // Before the form is first shown a control is hidden only until then;
  // one shown later is hidden by the move and shown again.
  const bool shown = !control.isHidden();
  control.setParent(Client);
  if (shown) control.show();
}

void TForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Scroller->setGeometry(rect());
}

void TForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A window manager tells the frame's size only once the window is up: the
  // size and place are checked again then, but not when the user moves the
  // window.
  const QSize frame = frameGeometry().size() - size();
  if (isVisible() && frame != KnownFrame) KeepOnScreen(frameGeometry().topLeft());
}

void TForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown for the first time, the frame goes where SetBounds put it, where
  // a platform knowing the frame early would put the client area there.
  if (!event->spontaneous()) KeepOnScreen(AskedPlace.value_or(frameGeometry().topLeft()));
  AskedPlace.reset();
}

void TForm::KeepOnScreen(QPoint place) {
  KnownFrame = frameGeometry().size() - size();
  QScreen* screen = QGuiApplication::screenAt(frameGeometry().topLeft());
  if (!screen) screen = this->screen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  // Larger than the area, the window opens as large as the area allows and
  // its client area scrolls.
  const QSize fitting = size().boundedTo(available.size() - KnownFrame);
  if (fitting != size()) resize(fitting);
  const QPoint fitted = PlaceOnScreen(QRect(place, fitting + KnownFrame), available);
  if (fitted != frameGeometry().topLeft()) move(fitted);
}

QPoint PlaceOnScreen(const QRect& frame, const QRect& available) {
  // Along one side: the start that keeps [start, start + length) within
  // [first, first + room), moved as little as can be.
  const auto along = [](int start, int length, int first, int room) {
    if (length >= room) return first;
    return std::clamp(start, first, first + room - length);
  };
  return {along(frame.left(), frame.width(), available.left(), available.width()),
          along(frame.top(), frame.height(), available.top(), available.height())};
}

void TForm::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

QButtonGroup& TForm::SpeedButtonGroup(int groupIndex) {
  auto& group = Groups[groupIndex];
  if (!group) {
    group = std::make_unique<QButtonGroup>();
    group->setExclusive(true);
  }
  return *group;
}

void TForm::PaintClient(QWidget& client) {
  // The client area is painted afresh each time: the window's colour, then
  // whatever OnPaint draws on the canvas.
  if (Surface.size() != client.size()) {
    Surface = QImage(client.size(), QImage::Format_RGB32);
    PrefaultForWriting(Surface.bits(), Surface.sizeInBytes());
  }
  Surface.fill(QColor::fromRgb(PixelOf(clBtnFace)));
  PaintCanvas = std::make_unique<TCanvas>(reinterpret_cast<std::uint32_t*>(Surface.bits()),
                                          Surface.bytesPerLine() / 4, Surface.width(),
                                          Surface.height(), 0xFF000000u);
  if (OnPaint) Application->Dispatch([&] { OnPaint(this); });
  QPainter(&client).drawImage(0, 0, Surface);
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

void TApplication::Initialize() {
  QApplication::setApplicationName(QStringLiteral("curvequant"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("curvequant")));
}

void TApplication::AddForm(TForm* form) {
  Forms.push_back(form);
  if (form->OnCreate) Dispatch([&] { form->OnCreate(form); });
}

int TApplication::Run() {
  if (TForm* main = MainForm()) {
    main->setAttribute(Qt::WA_QuitOnClose);
    main->show();
  }
  const int code = QApplication::exec();
  DestroyForms();
  return code;
}

void TApplication::DestroyForms() {
  while (!Forms.empty()) {
    TForm* form = Forms.back();
    Forms.pop_back();
    if (form->OnDestroy) Dispatch([&] { form->OnDestroy(form); });
    delete form;
  }
}

void TApplication::Dispatch(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const EAbort&) {
    // Cancelled by the user: nothing to report.
  } catch (const std::bad_alloc&) {
    HandleException(Exception("Out of memory"));
  } catch (const std::exception& error) {
    HandleException(error);
  }
}

void TApplication::HandleException(const std::exception& error) {
  if (OnException) {
    OnException(error);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                  QString::fromStdString(ErrorBoxText(error.what())), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}
