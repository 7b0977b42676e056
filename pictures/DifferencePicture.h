// The difference view of "round colors": for every pixel, which rounding
// came closer to the original and by how much.
#pragma once

#include <array>
#include <cstdint>

#include "CodeTables.h"
#include "PixelRows.h"

// With e_simple and e_smart the sums over red, green and blue of
// (original - rounded)^2 and d = e_simple - e_smart, a pixel is (0, k, 0)
// where the smart rounding is closer (d > 0), (k, 0, 0) where the simple one
// is (d < 0), and black where they tie; k = min(255, 16 * floor(sqrt|d|)).
class DifferenceRule {
public:
  explicit DifferenceRule(const CodeTables& tables);

  // The difference pixel of an original 0x00RRGGBB word (top byte ignored).
  std::uint32_t operator()(std::uint32_t original) const {
    const int d = Gain[(original >> 16) & 255] + Gain[(original >> 8) & 255] + Gain[original & 255];
    if (d > 0) return std::uint32_t{Brightness(d)} << 8;
    if (d < 0) return std::uint32_t{Brightness(-d)} << 16;
    return 0;
  }

private:
  // 16 * floor(sqrt(n)) reaches 256 at n = 256: beyond, k is 255.
  std::uint8_t Brightness(int n) const { return n < 256 ? Root[n] : 255; }

  // Per channel value: (v - simple)^2 - (v - smart)^2. Both roundings
  // treat every channel alike, so one table serves all three.
  std::array<int, 256> Gain{};
  std::array<std::uint8_t, 256> Root{};
};

// Writes the difference view of every pixel of the original into the
// difference picture, which must be at least as large.
void FillDifferencePicture(const CodeTables& tables, const PixelRows& original, const PixelRows& difference);

// The same view of two roundings that are not a per-value map (dithered
// ones): the errors taken from the rounded pictures, pixel by pixel. All
// four pictures alike in size or larger than the original.
void FillDifferenceOfRoundings(const PixelRows& original, const PixelRows& simple, const PixelRows& smart,
                               const PixelRows& difference);
