// What the program should show, worked out here on its own rather than by
// the program's code: the demo pattern, the two roundings of a channel value
// and the tables of the default points. Tests that check the program from
// the outside compare against these.
#pragma once

#include <algorithm>
#include <cstdint>

namespace expected {

// The tables that the default points (0, 0), (10, 198), (15, 252) give.
inline constexpr std::uint8_t DefaultSwitchPoints[16] = {0,   25,  49,  72,  93,  114, 133, 151,
                                                         168, 183, 198, 211, 223, 234, 243, 252};
inline constexpr std::uint8_t DefaultCodeValues[16] = {14,  38,  62,  84,  105, 125, 143, 161,
                                                       177, 192, 206, 218, 230, 240, 249, 255};

inline std::uint32_t Rgb(unsigned r, unsigned g, unsigned b) {
  return (r & 255) << 16 | (g & 255) << 8 | (b & 255);
}

// The demo pattern at (x, y) as 0x00RRGGBB: red ramps down every block; green
// along x in the top-right block and along x + 7 in the bottom-left one; a
// grey diagonal in the bottom-right block. Row and column 512 start over.
inline std::uint32_t DemoPixel(unsigned x, unsigned y) {
  const bool right = x & 256, bottom = y & 256;
  if (right && bottom) return Rgb(x + y, x + y, x + y);
  if (bottom) return Rgb(y, x + 7, 0);
  if (right) return Rgb(y, x, 0);
  return Rgb(y, 0, 0);
}

// Simple rounding: values below 8 count as 8, then the top of the band of
// sixteen they fall in after 7 is taken off.
inline unsigned SimpleLevel(unsigned v) { return (std::max(v, 8u) - 7) | 15; }

// Smart rounding by rising tables: values below 8 count as 8, the code is
// the last whose switching point the value reaches, its level the output.
inline unsigned SmartLevel(const std::uint8_t (&switchPoints)[16], const std::uint8_t (&codeValues)[16],
                           unsigned v) {
  int code = 0;
  for (int j = 1; j < 16; ++j)
    if (switchPoints[j] <= std::max(v, 8u)) code = j;
  return codeValues[code];
}

// Each colour channel of a word through `level`; the top byte is dropped.
template <class Level>
std::uint32_t EachChannel(std::uint32_t word, Level level) {
  return Rgb(level(word >> 16 & 255), level(word >> 8 & 255), level(word & 255));
}

}  // namespace expected
