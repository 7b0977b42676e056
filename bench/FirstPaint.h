// For the start-up benchmark's child programs: prints one line and quits as
// soon as the first paint of a window has been handled, without touching
// the window's own code.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

#include <cstdio>
#include <functional>

class FirstPaint : public QObject {
public:
  // `window` names the window to watch once it exists.
  explicit FirstPaint(std::function<QWidget*()> window) : Window(std::move(window)) {
    qApp->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (!Seen && event->type() == QEvent::Paint && target == Window()) {
      Seen = true;
      // Queued: runs once this paint and the rest of its repaint are done.
      QMetaObject::invokeMethod(
          qApp,
          [] {
            std::puts("painted");
            std::fflush(stdout);
            QApplication::quit();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

private:
  std::function<QWidget*()> Window;
  bool Seen = false;
};
