// The one view of 32-bit pixel rows: what the decoders hand over, the work
// pictures, the drawing areas and every pixel loop. Row y begins Stride
// words after row y - 1; a work picture's rows lie bottom-up in memory, so
// its stride is negative and its loops reach row y at Row0 - y * Step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

struct PixelRows {
  std::uint32_t* Top = nullptr;  // first word of row 0, the top row as shown
  std::ptrdiff_t Stride = 0;     // words from one row to the next; negative for bottom-up stores
  int Width = 0;
  int Height = 0;

  std::uint32_t* Row(int y) const { return Top + y * Stride; }
  bool Empty() const { return Width <= 0 || Height <= 0; }
  // The same rows seen as width x height from the top left (any sizes: a
  // loop checks them with CheckLoopRows).
  PixelRows TopLeft(int width, int height) const { return {Top, Stride, width, height}; }

  // A work picture's rows from the address of row 0 and the positive step
  // in bytes from a row to the one below it in memory.
  static PixelRows BottomUp(std::uintptr_t row0, std::uintptr_t step, int width, int height) {
    return {reinterpret_cast<std::uint32_t*>(row0), -static_cast<std::ptrdiff_t>(step / 4), width, height};
  }
  // One row of width words.
  static PixelRows OneRow(std::uint32_t* row, int width) { return {row, 0, width, 1}; }
};

// The pixel loops count up to 65536 rows and columns, and no row address may
// fall outside the address space. Raises ERangeError for a size outside 1 to
// 65536 and EIntOverflow for row addresses that do not fit, before anything
// is written.
void CheckLoopRows(const PixelRows& rows);

// CheckLoopRows for a loop over the source that writes each result picture,
// which must be at least as large (ERangeError).
void CheckResultRows(const PixelRows& source, std::initializer_list<PixelRows> results);

// Each pixel of `from` as a zoom x zoom square of `to`, nearest neighbour,
// from the top-left corners: to's pixel (x, y) takes from's (x / zoom,
// y / zoom). Squares past to's edges are cut; what lies in `to` beyond
// from's squares is left as it is. Each word is written as its low 24 bits
// or'ed with setBits.
void MagnifyRows(const PixelRows& from, int zoom, const PixelRows& to, std::uint32_t setBits = 0);
