#include "Forms.h"

#include <QApplication>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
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

TForm::TForm() {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // "MS Sans Serif" where it exists; Liberation Sans is close in width.
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
  font.setPixelSize(11);
  setFont(font);
}

void TForm::SetBounds(int left, int top, int width, int height) {
  OuterSize = QSize(width, height);
  move(left, top);
  resize(OuterSize);
}

// Where a window manager adds a frame, the client area shrinks so that the
// window keeps its outer size; without one the client area is that size.
void TForm::FitOuterSize() {
  const QSize frame = frameGeometry().size() - size();
  if (!OuterSize.isEmpty() && size() != OuterSize - frame) resize(OuterSize - frame);
}

void TForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FitOuterSize();
  // A window manager tells the frame's size only once the window is up: the
  // place is checked again then, but not when the user moves the window.
  const QSize frame = frameGeometry().size() - size();
  if (isVisible() && frame != KnownFrame) KeepOnScreen();
}

void TForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) KeepOnScreen();
}

void TForm::KeepOnScreen() {
  KnownFrame = frameGeometry().size() - size();
  const QRect frame = frameGeometry();
  QScreen* screen = QGuiApplication::screenAt(frame.topLeft());
  if (!screen) screen = this->screen();
  if (!screen) return;
  const QPoint place = PlaceOnScreen(frame, screen->availableGeometry());
  if (place != frame.topLeft()) move(place);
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

void TForm::paintEvent(QPaintEvent*) {
  // The client area is painted afresh each time: the window's colour, then
  // whatever OnPaint draws on the canvas.
  if (Surface.size() != size()) {
    Surface = QImage(size(), QImage::Format_RGB32);
    PrefaultForWriting(Surface.bits(), Surface.sizeInBytes());
  }
  Surface.fill(QColor::fromRgb(PixelOf(clBtnFace)));
  PaintCanvas = std::make_unique<TCanvas>(reinterpret_cast<std::uint32_t*>(Surface.bits()),
                                          Surface.bytesPerLine() / 4, Surface.width(),
                                          Surface.height(), 0xFF000000u);
  if (OnPaint) Application->Dispatch([&] { OnPaint(this); });
  QPainter(this).drawImage(0, 0, Surface);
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
