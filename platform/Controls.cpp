#include "Controls.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPaintEvent>
#include <QPainter>

void SetBounds(QWidget& control, int left, int top, int width, int height) {
  control.setGeometry(left, top, width, height);
  // Labels size themselves to their text, so a wider stand-in face never
  // cuts a caption short.
  if (auto* label = qobject_cast<TLabel*>(&control)) label->resize(label->sizeHint());
}

TLabel::TLabel(TForm* form, const std::string& caption)
    : QLabel(QString::fromStdString(caption), form) {}

TEdit::TEdit(TForm* form, const std::string& text) : QLineEdit(QString::fromStdString(text), form) {}

TButton::TButton(TForm* form, const std::string& caption)
    : QPushButton(QString::fromStdString(caption), form) {
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this] {
    if (OnClick) Application->Dispatch([this] { OnClick(this); });
  });
}

TSpeedButton::TSpeedButton(TForm* form, const std::string& caption, const TSpeedButtonOptions& options)
    : QToolButton(form), Group(options.GroupIndex) {
  Tag = options.Tag;
  setText(QString::fromStdString(caption));
  setCheckable(true);
  setFocusPolicy(Qt::NoFocus);
  form->SpeedButtonGroup(options.GroupIndex).addButton(this);
  setChecked(options.Down);
  connect(this, &QToolButton::clicked, this, [this] {
    if (OnClick) Application->Dispatch([this] { OnClick(this); });
  });
}

namespace {
// Until something is drawn the area shows the window's colour.
const QColor WindowColour = QColor::fromRgb(PixelOf(clBtnFace));
}  // namespace

TPaintBox::TPaintBox(TForm* form, int width, int height)
    : QWidget(form), SurfaceWidth(width), SurfaceHeight(height), Repaint([this] { update(); }) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(width, height);
}

TCanvas& TPaintBox::EnsureCanvas() const {
  if (!SurfaceCanvas) {
    Surface = QImage(SurfaceWidth, SurfaceHeight, QImage::Format_RGB32);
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

// "description|p1;p2" as Qt writes a name filter: "description (p1 p2)".
QString QtNameFilter(const std::string& filter) {
  const QString text = QString::fromStdString(filter);
  const qsizetype bar = text.indexOf('|');
  if (bar < 0) return text;
  QString patterns = text.mid(bar + 1);
  patterns.replace(';', ' ');
  return text.left(bar) + QStringLiteral(" (") + patterns + ')';
}

}  // namespace

bool TOpenDialog::Execute() {
  QFileDialog dialog(Owner);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QtNameFilter(Filter));
  if (!FileName.empty()) {
    const QFileInfo last(QString::fromStdString(FileName));
    dialog.setDirectory(last.absolutePath());
    dialog.selectFile(last.fileName());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = dialog.selectedFiles().constFirst().toStdString();
  return true;
}
