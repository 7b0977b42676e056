// The controls of a form: labels, edits, buttons, speed buttons, paint
// boxes, and the open-file dialog. Each click handler runs through the
// application's Dispatch, so its errors reach the default error handler.
#pragma once

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "Forms.h"
#include "Graphics.h"

class QAction;
class QMenu;
class TPopupMenu;

// Places a control at fixed client coordinates of its form; a label takes
// the size of its text there.
void SetBounds(QWidget& control, int left, int top, int width, int height);

class TLabel : public QLabel {
  Q_OBJECT
public:
  TLabel(TForm* form, const std::string& caption);
  // Sized to its caption by SetBounds when true; else it keeps the bounds
  // given, and its text starts at the top left.
  bool AutoSize = true;
  void SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }
  std::string Caption() const { return text().toStdString(); }
};

class TEdit : public QLineEdit {
public:
  TEdit(TForm* form, const std::string& text);
  std::string Text() const { return text().toStdString(); }
  void SetText(const std::string& text) { setText(QString::fromStdString(text)); }
};

class TButton : public QPushButton, public TComponent {
public:
  TButton(TForm* form, const std::string& caption);
  TNotifyEvent OnClick;
};

// A toggle button of an exclusive group (GroupIndex > 0): a click puts it
// down, raises the others of its group, then fires OnClick, also when it was
// down already. Setting Down from code fires nothing. It takes no focus.
// What a speed button starts with, named where it is made.
struct TSpeedButtonOptions {
  int Tag;
  int GroupIndex;
  bool Down = false;
};
class TSpeedButton : public QToolButton, public TComponent {
public:
  TSpeedButton(TForm* form, const std::string& caption, const TSpeedButtonOptions& options);
  bool Down() const { return isChecked(); }
  void SetDown(bool down) { setChecked(down); }
  int GroupIndex() const { return Group; }
  TNotifyEvent OnClick;

private:
  int Group;
};

// A drawing area that keeps what was drawn into it: its canvas draws on a
// surface of its own, which each repaint shows again.
class TPaintBox : public QWidget {
public:
  TPaintBox(TForm* form, int width, int height);
  TCanvas& Canvas() { return EnsureCanvas(); }
  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  // What the area shows, as 0x00RRGGBB words.
  PixelRows Rows() const { return EnsureCanvas().Rows(); }
  // Whether anything was drawn on its canvas yet; before, it shows only the
  // window's colour.
  bool Drawn() const { return HasDrawing; }
  // Shown on a right click, or by the menu key (TForm1 decides which area).
  TPopupMenu* PopupMenu = nullptr;

protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  // The surface is made when it is first drawn on or read; until then the
  // area shows the window's colour without it, so that a window starts
  // without filling a megabyte per area.
  TCanvas& EnsureCanvas() const;

  int SurfaceWidth, SurfaceHeight;
  bool HasDrawing = false;
  std::function<void()> Repaint;  // the canvas's OnChange
  mutable QImage Surface;
  mutable std::unique_ptr<TCanvas> SurfaceCanvas;
};

// A context menu of captions and their handlers.
class TPopupMenu {
public:
  explicit TPopupMenu(QWidget* owner);
  ~TPopupMenu();
  // Gives the item, which stays the menu's, so that its owner can enable it.
  QAction* Add(const std::string& caption, TNotifyEvent onClick);
  // Runs just before the menu opens, however it was opened.
  TNotifyEvent OnPopup;
  // Opens the menu at a point of the screen and returns at once; a chosen
  // item's handler runs through the application's error handler.
  void Popup(const QPoint& screenPoint);

private:
  std::unique_ptr<QMenu> Menu;
};

// The open-file dialog. Filter is "description|pattern;pattern"; the
// dialog reopens with the last confirmed name and accepts typed names of
// files that do not exist.
class TOpenDialog {
public:
  explicit TOpenDialog(TForm* form) : Owner(form) {}
  // Pairs of a description and its patterns, all joined by '|'; patterns
  // joined by ';'. The first pair is chosen when the dialog opens.
  std::string Filter;
  std::string FileName;
  // True when the user confirmed a name (then in FileName, with its path).
  bool Execute();

private:
  TForm* Owner;
};

// The save-file dialog: as the open-file dialog, but it asks before a
// confirmed name replaces an existing file.
class TSaveDialog {
public:
  explicit TSaveDialog(TForm* form) : Owner(form) {}
  std::string Filter;
  std::string FileName;
  // Added to a typed name that has no ending, e.g. "png".
  std::string DefaultExt;
  bool Execute();

private:
  TForm* Owner;
};
