#include "DemoPicture.h"

#include <cstdint>

namespace {

std::uint32_t Word(unsigned red, unsigned green, unsigned blue) {
  return ((red & 255u) << 16) | ((green & 255u) << 8) | (blue & 255u);
}

std::uint32_t DemoPixel(unsigned x, unsigned y) {
  const unsigned block = ((x & 256u) >> 8) + ((y & 256u) >> 7);
  switch (block) {
    case 0: return Word(y, 0, 0);
    case 1: return Word(y, x, 0);
    case 2: return Word(y, x + 7, 0);
    default: return Word(x + y, x + y, x + y);
  }
}

}  // namespace

void FillDemoPicture(unsigned height, unsigned width, const WorkRows& picture) {
  CheckWorkRows(height, width, picture);
  for (unsigned y = 0; y < height; ++y) {
    std::uint32_t* row = picture.Row(y);
    for (unsigned x = 0; x < width; ++x) row[x] = DemoPixel(x, y);
  }
}
