// A read-only view of 32-bit pixel rows, the common currency between the
// picture decoders, the work pictures and the drawing areas.
#pragma once

#include <cstddef>
#include <cstdint>

struct TPixelRows {
  const std::uint32_t* Top = nullptr;  // first word of row 0, the top row as shown
  std::ptrdiff_t Stride = 0;           // words from one row to the next; negative for bottom-up stores
  int Width = 0;
  int Height = 0;

  const std::uint32_t* Row(int y) const { return Top + y * Stride; }
  bool Empty() const { return Width <= 0 || Height <= 0; }
};
