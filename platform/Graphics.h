// Pictures and canvases: 32-bit pixel stores, and the pen, brush and font
// drawing on them with the exact pixel rules the window relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "PixelRows.h"

// A colour as the classic desktop platform writes it: $00BBGGRR, blue in the
// high byte and red in the low byte.
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clBtnFace = 0xF0F0F0;  // the window's colour, also of empty drawing areas
inline constexpr TColor clWindowText = clBlack;

// The pixel word 0x00RRGGBB of a colour.
inline std::uint32_t PixelOf(TColor colour) {
  return ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

enum TBrushStyle { bsSolid, bsClear };

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
};

struct TBrush {
  TBrushStyle Style = bsSolid;
  TColor Color = clWhite;
};

// Height > 0: the character cell is that many pixels high; Height < 0: the
// characters themselves are -Height pixels high.
struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;
  TColor Color = clWindowText;
};

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
inline TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

class TBitmap;

// Draws on a 32-bit surface given by its top row, a row stride in words
// (negative for bottom-up stores) and its size. Everything is clipped to the
// surface. Every word written is 0x00RRGGBB or'ed with OpaqueBits, which
// lets a surface shown on screen keep an opaque top byte.
class TCanvas {
public:
  TCanvas(std::uint32_t* top, std::ptrdiff_t stride, int width, int height,
          std::uint32_t opaqueBits = 0);

  TPen Pen;
  TBrush Brush;
  TFont Font;
  // Called after each drawing operation, for a surface that must be shown.
  std::function<void()> OnChange;

  // Sets the current point.
  void MoveTo(int x, int y);
  // A line with the pen from the current point up to, not including, (x, y),
  // which becomes the current point.
  void LineTo(int x, int y);
  // Fills left <= x < right, top <= y < bottom with a solid brush.
  void FillRect(const TRect& rect);
  // Text with the top-left corner of its first character cell at (x, y);
  // with the brush style bsClear only the pixels of the characters change.
  void TextOut(int x, int y, const std::string& text);
  // Copies a picture pixel for pixel with its top-left corner at (x, y);
  // nothing for a missing or empty one.
  void Draw(int x, int y, const PixelRows& picture);
  void Draw(int x, int y, const TBitmap* picture);
  // A picture with each pixel a zoom x zoom square, nearest neighbour, from
  // the top-left corner, cut at the surface's edges (MagnifyRows).
  void DrawMagnified(const PixelRows& picture, int zoom);
  // How wide the text is in the current font.
  int TextWidth(const std::string& text) const;

  PixelRows Rows() const { return {Top, Stride, Width, Height}; }

private:
  void Plot(int x, int y, std::uint32_t word);
  void PlotPen(int x, int y);
  void Changed();

  std::uint32_t* Top;
  std::ptrdiff_t Stride;
  int Width, Height;
  std::uint32_t OpaqueBits;
  int PenX = 0, PenY = 0;
};

// A picture of 32-bit pixels, rows bottom-up in memory, white when new and
// white again after each change of size.
class TBitmap {
public:
  TBitmap() = default;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return BitmapWidth; }
  int Height() const { return BitmapHeight; }
  void SetWidth(int width) { Resize(width, BitmapHeight); }
  void SetHeight(int height) { Resize(BitmapWidth, height); }

  // The address of row y (row 0 is the top row as shown).
  void* ScanLine(int y);
  TCanvas& Canvas() { return *BitmapCanvas; }
  PixelRows Rows() const;

private:
  void Resize(int width, int height);

  int BitmapWidth = 0, BitmapHeight = 0;
  std::unique_ptr<std::uint32_t[]> Pixels;
  std::unique_ptr<TCanvas> BitmapCanvas = std::make_unique<TCanvas>(nullptr, 0, 0, 0);
};
