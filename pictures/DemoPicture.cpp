#include "DemoPicture.h"

#include <cstdint>

namespace {

std::uint32_t Word(unsigned red, unsigned green, unsigned blue) {
  return ((red & 255u) << 16) | ((green & 255u) << 8) | (blue & 255u);
}

// Bit 8 of a row or column: set for 256 to 511, clear for 0 to 255 and 512.
bool SecondHalf(unsigned n) { return (n & 256u) != 0; }

// One row, a stretch of columns at a time: within a stretch the block does
// not change, so the loops carry no per-pixel choice and vectorise.
void FillDemoRow(std::uint32_t* row, unsigned y, unsigned width) {
  unsigned x = 0;
  while (x < width) {
    unsigned end = x;
    while (end < width && SecondHalf(end) == SecondHalf(x)) ++end;
    const bool right = SecondHalf(x), bottom = SecondHalf(y);
    if (right && bottom)
      for (; x < end; ++x) row[x] = Word(x + y, x + y, x + y);
    else if (bottom)
      for (; x < end; ++x) row[x] = Word(y, x + 7, 0);
    else if (right)
      for (; x < end; ++x) row[x] = Word(y, x, 0);
    else
      for (; x < end; ++x) row[x] = Word(y, 0, 0);
  }
}

}  // namespace

void FillDemoPicture(const PixelRows& picture) {
  CheckLoopRows(picture);
  for (int y = 0; y < picture.Height; ++y)
    FillDemoRow(picture.Row(y), static_cast<unsigned>(y), static_cast<unsigned>(picture.Width));
}
