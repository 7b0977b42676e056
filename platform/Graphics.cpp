#include "Graphics.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstdlib>

#include "Exceptions.h"
#include "FreshMemory.h"

TCanvas::TCanvas(std::uint32_t* top, std::ptrdiff_t stride, int width, int height,
                 std::uint32_t opaqueBits)
    : Top(top), Stride(stride), Width(width), Height(height), OpaqueBits(opaqueBits) {}

// Inline: text and wide pens come down to it, pixel by pixel.
inline void TCanvas::Plot(int x, int y, std::uint32_t word) {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return;
  Top[y * Stride + x] = (word & 0x00FFFFFFu) | OpaqueBits;
}

inline void TCanvas::PlotPen(int x, int y) {
  // A wider pen is a square centred on the line.
  const int width = std::max(Pen.Width, 1);
  const std::uint32_t word = PixelOf(Pen.Color);
  for (int dy = 0; dy < width; ++dy)
    for (int dx = 0; dx < width; ++dx) Plot(x - width / 2 + dx, y - width / 2 + dy, word);
}

void TCanvas::Changed() {
  if (OnChange) OnChange();
}

void TCanvas::MoveTo(int x, int y) {
  PenX = x;
  PenY = y;
}

void TCanvas::LineTo(int x, int y) {
  // Bresenham's walk from the current point; the end point is left out, so
  // that a polyline sets each corner once.
  const long long dx = std::llabs(static_cast<long long>(x) - PenX);
  const long long dy = -std::llabs(static_cast<long long>(y) - PenY);
  const int sx = PenX < x ? 1 : -1, sy = PenY < y ? 1 : -1;
  long long error = dx + dy;
  long long cx = PenX, cy = PenY;
  // The usual one-pixel pen is plotted here, from locals: a store through
  // Top could alias the canvas's own fields, which Plot rereads each time.
  const bool thin = Pen.Width <= 1;
  std::uint32_t* const top = Top;
  const std::ptrdiff_t stride = Stride;
  const long long width = Width, height = Height;
  const std::uint32_t word = (PixelOf(Pen.Color) & 0x00FFFFFFu) | OpaqueBits;
  while (cx != x || cy != y) {
    if (!thin)
      PlotPen(static_cast<int>(cx), static_cast<int>(cy));
    else if (cx >= 0 && cy >= 0 && cx < width && cy < height)
      top[cy * stride + cx] = word;
    const long long twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      cx += sx;
    }
    if (twice <= dx) {
      error += dx;
      cy += sy;
    }
  }
  MoveTo(x, y);
  Changed();
}

void TCanvas::FillRect(const TRect& rect) {
  if (Brush.Style == bsClear) return;
  // Clipped once, then whole row spans.
  const std::uint32_t word = (PixelOf(Brush.Color) & 0x00FFFFFFu) | OpaqueBits;
  const int left = std::max(rect.Left, 0), right = std::min(rect.Right, Width);
  for (int y = std::max(rect.Top, 0); y < std::min(rect.Bottom, Height); ++y)
    if (left < right) std::fill(Top + y * Stride + left, Top + y * Stride + right, word);
  Changed();
}

namespace {

// The font a canvas font stands for. "arial" is matched by the metric-
// compatible Liberation Sans where Arial itself is missing; text is not
// smoothed, so a character is exactly the pixels it sets.
QFont QtFontOf(const TFont& font) {
  QFont qfont;
  qfont.setFamilies({QString::fromStdString(font.Name), QStringLiteral("Liberation Sans"),
                     QStringLiteral("DejaVu Sans")});
  qfont.setStyleStrategy(QFont::NoAntialias);
  if (font.Height < 0) {
    qfont.setPixelSize(-font.Height);
    return qfont;
  }
  // A positive height is the whole character cell: the largest face whose
  // ascent and descent fit in it.
  int size = std::max(font.Height, 1);
  qfont.setPixelSize(size);
  while (size > 1 && QFontMetrics(qfont).height() > font.Height) qfont.setPixelSize(--size);
  return qfont;
}

}  // namespace

void TCanvas::TextOut(int x, int y, const std::string& text) {
  const QFont qfont = QtFontOf(Font);
  const QFontMetrics metrics(qfont);
  const QString qtext = QString::fromStdString(text);
  const int cellWidth = metrics.horizontalAdvance(qtext);
  const int cellHeight = Font.Height > 0 ? Font.Height : metrics.height();
  if (cellWidth <= 0) return;

  if (Brush.Style == bsSolid) {
    const std::uint32_t background = PixelOf(Brush.Color);
    for (int row = 0; row < cellHeight; ++row)
      for (int column = 0; column < cellWidth; ++column) Plot(x + column, y + row, background);
  }

  // The characters are drawn on their own and then set pixel for pixel,
  // which works for any surface, bottom-up ones included.
  QImage glyphs(cellWidth, cellHeight, QImage::Format_ARGB32);
  glyphs.fill(Qt::transparent);
  {
    QPainter painter(&glyphs);
    painter.setFont(qfont);
    painter.setPen(QColor(Font.Color & 0xFF, (Font.Color >> 8) & 0xFF, (Font.Color >> 16) & 0xFF));
    painter.drawText(0, metrics.ascent(), qtext);
  }
  const std::uint32_t ink = PixelOf(Font.Color);
  for (int row = 0; row < cellHeight; ++row) {
    const auto* line = reinterpret_cast<const QRgb*>(glyphs.constScanLine(row));
    for (int column = 0; column < cellWidth; ++column)
      if (qAlpha(line[column]) != 0) Plot(x + column, y + row, ink);
  }
  Changed();
}

void TCanvas::Draw(int x, int y, const PixelRows& picture) {
  if (picture.Empty()) return;
  const int firstRow = std::max(0, -y), lastRow = std::min(picture.Height, Height - y);
  const int firstColumn = std::max(0, -x), lastColumn = std::min(picture.Width, Width - x);
  for (int row = firstRow; row < lastRow; ++row) {
    const std::uint32_t* source = picture.Row(row);
    std::uint32_t* target = Top + (y + row) * Stride + x;
    for (int column = firstColumn; column < lastColumn; ++column)
      target[column] = (source[column] & 0x00FFFFFFu) | OpaqueBits;
  }
  Changed();
}

void TCanvas::DrawMagnified(const PixelRows& picture, int zoom) {
  MagnifyRows(picture, zoom, Rows(), OpaqueBits);
  Changed();
}

int TCanvas::TextWidth(const std::string& text) const {
  return QFontMetrics(QtFontOf(Font)).horizontalAdvance(QString::fromStdString(text));
}

void TCanvas::Draw(int x, int y, const TBitmap* picture) {
  if (picture) Draw(x, y, picture->Rows());
}

void TBitmap::Resize(int width, int height) {
  if (width < 0 || height < 0) throw ERangeError();
  BitmapWidth = width;
  BitmapHeight = height;
  const std::size_t words = std::size_t(width) * std::size_t(height);
  Pixels = std::make_unique_for_overwrite<std::uint32_t[]>(words);
  PrefaultForWriting(Pixels.get(), words * sizeof(std::uint32_t));
  std::fill_n(Pixels.get(), words, 0x00FFFFFFu);
  // Rows lie bottom-up: the top row is the last one in memory.
  std::uint32_t* top = height > 0 ? Pixels.get() + std::size_t(height - 1) * width : Pixels.get();
  BitmapCanvas = std::make_unique<TCanvas>(top, -static_cast<std::ptrdiff_t>(width), width, height);
}

void* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= BitmapHeight) throw ERangeError();
  return Pixels.get() + std::size_t(BitmapHeight - 1 - y) * BitmapWidth;
}

PixelRows TBitmap::Rows() const { return BitmapCanvas->Rows(); }
