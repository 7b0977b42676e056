/*
 * Builds a form's controls, context menus and file dialogs on Qt widgets. Qt's signals for clicks,
 * menu openings and chosen items lead to handlers run through Application->Dispatch, which catches
 * their exceptions before they can reach Qt's event loop. Paint boxes draw on an image made on
 * first use and copy it to the screen at each repaint. The two file dialogs share one routine,
 * which translates the filter string and reads and updates the caller's file name.
 */
#include "Controls.h"

#include <QFileDialog>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>

// For an AutoSize label only left and top last, as its width and height are replaced by those of
// its text.
void SetBounds(QWidget& control, int left, int top, int width, int height) {
  control.setGeometry(left, top, width, height);
  // Labels size themselves to their text, so a wider stand-in face never
  // cuts a caption short.
  if (auto* label = qobject_cast<TLabel*>(&control); label && label->AutoSize)
    label->resize(label->sizeHint());
}

TLabel::TLabel(TForm* form, const std::string& caption)
    : QLabel(QString::fromStdString(caption), form) {
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TEdit::TEdit(TForm* form, const std::string& text) : QLineEdit(QString::fromStdString(text), form) {}

TButton::TButton(TForm* form, const std::string& caption)
    : QPushButton(QString::fromStdString(caption), form) {
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this] {
    // OnClick is looked up at each click, so it may be set or changed after construction.
    if (OnClick) Application->Dispatch([this] { OnClick(this); });
  });
}

TSpeedButton::TSpeedButton(TForm* form, const std::string& caption, const TSpeedButtonOptions& options)
    : QToolButton(form), Group(options.GroupIndex) {
  Tag = options.Tag;
  setText(QString::fromStdString(caption));
  setCheckable(true);
  setFocusPolicy(Qt::NoFocus);
  // Joining the group comes before setChecked, so that a button starting down raises one of its
  // group that was down already.
  form->SpeedButtonGroup(options.GroupIndex).addButton(this);
  setChecked(options.Down);
  // Uses clicked rather than toggled: toggled would also fire when code changes the state, and
  // would stay silent for a click on a button already down.
  connect(this, &QToolButton::clicked, this, [this] {
    if (OnClick) Application->Dispatch([this] { OnClick(this); });
  });
}

namespace {
// Until something is drawn the area shows the window's colour.
const QColor WindowColour = QColor::fromRgb(PixelOf(clBtnFace));
}  // namespace

TPaintBox::TPaintBox(TForm* form, int width, int height)
    : QWidget(form), SurfaceWidth(width), SurfaceHeight(height), Repaint([this] {
        HasDrawing = true;
        update();
      }) {
  // Qt then leaves out its own background fill, so paintEvent has to cover the exposed area
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(width, height);
}

// Const because Rows reads through it, hence the mutable members. The surface keeps the size given
// at construction, whatever the widget's size becomes.
TCanvas& TPaintBox::EnsureCanvas() const {
  if (!SurfaceCanvas) {
    // A pixel takes four bytes, so bytesPerLine() / 4 is the row step in words. The canvas points
    // into this image, which must therefore stay in place while the canvas lives.
    Surface = QImage(SurfaceWidth, SurfaceHeight, QImage::Format_RGB32);
    // Fills the image directly, before OnChange is set, so merely reading the rows does not count
    // as drawing.
    Surface.fill(WindowColour);
    // The surface is shown on screen, so its words keep an opaque top byte.
    SurfaceCanvas = std::make_unique<TCanvas>(reinterpret_cast<std::uint32_t*>(Surface.bits()),
                                              Surface.bytesPerLine() / 4, SurfaceWidth, SurfaceHeight, 0xFF000000u);
    SurfaceCanvas->OnChange = Repaint;
  }
  return *SurfaceCanvas;
}

void TPaintBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (SurfaceCanvas)
    painter.drawImage(event->rect(), Surface, event->rect());
  else
    painter.fillRect(event->rect(), WindowColour);
}

namespace {

// "description|p1;p2|description|p3" as Qt writes name filters: one
// "description (p1 p2)" for each pair.
QStringList QtNameFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  // Takes parts two at a time: "Pictures|*.png;*.bmp" becomes "Pictures (*.png *.bmp)". The bound
  // leaves a last part without a partner to the line after the loop.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    filters << parts[i] + QStringLiteral(" (") + patterns + ')';
  }
  if (parts.size() % 2) filters << parts.back();
  return filters;
}

// The ending of a filter's first pattern, "h" for "C header (*.h)".
QString EndingOf(const QString& filter) {
  // In "JPEG (*.jpg *.jpeg)" the star is at 6, and the scan from 8 stops at the space, giving
  // "jpg". "All (*)" has no "*." and gives an empty ending.
  const qsizetype star = filter.indexOf(QStringLiteral("*."));
  if (star < 0) return {};
  qsizetype end = star + 2;
  while (end < filter.size() && filter[end].isLetterOrNumber()) ++end;
  return filter.mid(star + 2, end - star - 2);
}

// Chooses the first filter whose ending matches, ignoring case. Without a match the dialog keeps
// its filter and default suffix.
void SelectFilterOfEnding(QFileDialog& dialog, const QString& ending) {
  for (const QString& filter : dialog.nameFilters())
    if (!ending.isEmpty() && EndingOf(filter).compare(ending, Qt::CaseInsensitive) == 0) {
      dialog.selectNameFilter(filter);
      dialog.setDefaultSuffix(EndingOf(filter));
      return;
    }
}

// A name typed or proposed with the ending of another of the dialog's types
// takes the ending of the type chosen.
void FollowFilter(QFileDialog& dialog, const QString& filter) {
  const QString ending = EndingOf(filter);
  dialog.setDefaultSuffix(ending);
  // This is the name Qt gives the input field in its own dialog. Where it isn't found, only the
  // default suffix changes.
  auto* nameField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!nameField || ending.isEmpty()) return;
  const QFileInfo name(nameField->text());
  for (const QString& other : dialog.nameFilters())
    if (!name.suffix().isEmpty() && EndingOf(other).compare(name.suffix(), Qt::CaseInsensitive) == 0) {
      // Only an ending known to the dialog is replaced, and only the last one: with "bmp" chosen,
      // "a.b.png" becomes "a.b.bmp", while "plot.v2" stays if no type ends in "v2".
      nameField->setText(name.completeBaseName() + '.' + ending);
      return;
    }
}

// Runs a file dialog that opens with the last name; true when a name was
// confirmed, which is then in fileName with its path.
bool RunFileDialog(TForm* owner, QFileDialog::AcceptMode mode, const std::string& filter, std::string& fileName,
                   const std::string& defaultExt = {}) {
  QFileDialog dialog(owner);
  dialog.setDefaultSuffix(QString::fromStdString(defaultExt));
  // Qt's own dialog is needed because FollowFilter looks for its name field among the child
  // widgets.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(QtNameFilters(filter));
  if (!fileName.empty()) {
    const QFileInfo last(QString::fromStdString(fileName));
    // The folder is set first, since the bare name passed to selectFile is taken relative to it.
    dialog.setDirectory(last.absolutePath());
    dialog.selectFile(last.fileName());
    // Needs the name filters set above; a match also replaces the default suffix taken from
    // defaultExt.
    SelectFilterOfEnding(dialog, last.suffix());
  }
  // Saving, the name's ending follows the type chosen.
  if (mode == QFileDialog::AcceptSave)
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { FollowFilter(dialog, filter); });
  // Cancelling leaves fileName untouched, so the next call proposes the same name again.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().constFirst().toStdString();
  return true;
}

}  // namespace

bool TOpenDialog::Execute() { return RunFileDialog(Owner, QFileDialog::AcceptOpen, Filter, FileName); }

bool TSaveDialog::Execute() {
  return RunFileDialog(Owner, QFileDialog::AcceptSave, Filter, FileName, DefaultExt);
}

TPopupMenu::TPopupMenu(QWidget* owner) : Menu(std::make_unique<QMenu>(owner)) {
  QObject::connect(Menu.get(), &QMenu::aboutToShow, Menu.get(), [this] {
    if (OnPopup) Application->Dispatch([this] { OnPopup(Menu.get()); });
  });
}

// Defined here, where QMenu is a complete type, as unique_ptr needs to delete it.
TPopupMenu::~TPopupMenu() = default;

QAction* TPopupMenu::Add(const std::string& caption, TNotifyEvent onClick) {
  QAction* item = Menu->addAction(QString::fromStdString(caption));
  // The connection keeps its own copy of onClick for as long as the item lives. The inner lambda
  // may capture by reference, because Dispatch runs it before returning.
  QObject::connect(item, &QAction::triggered, item, [item, onClick] {
    if (onClick) Application->Dispatch([&] { onClick(item); });
  });
  return item;
}

void TPopupMenu::Popup(const QPoint& screenPoint) { Menu->popup(screenPoint); }

void TPaintBox::contextMenuEvent(QContextMenuEvent* event) {
  // Without a menu, Qt's default ignores the event, which lets it pass on to the parent widget.
  if (!PopupMenu) return QWidget::contextMenuEvent(event);
  PopupMenu->Popup(event->globalPos());
}
