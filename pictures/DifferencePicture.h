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
// 16 * floor(sqrt(n)) for n below 256; from n = 256 on it is at least 256,
// so k is 255.
inline constexpr std::array<std::uint8_t, 256> DifferenceRoots = [] {
  std::array<std::uint8_t, 256> roots{};
  for (int n = 0, root = 0; n < 256; ++n) {
    if ((root + 1) * (root + 1) <= n) ++root;
    roots[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(16 * root);
  }
  return roots;
}();

// The difference pixel of d = e_simple - e_smart: the one brightness rule of
// both forms below.
inline std::uint32_t DifferencePixel(int d) {
  const auto brightness = [](int n) -> std::uint32_t {
    return n < 256 ? DifferenceRoots[static_cast<std::size_t>(n)] : 255;
  };
  if (d > 0) return brightness(d) << 8;
  if (d < 0) return brightness(-d) << 16;
  return 0;
}

class DifferenceRule {
public:
  explicit DifferenceRule(const CodeTables& tables);

  // The difference pixel of an original 0x00RRGGBB word (top byte ignored).
  std::uint32_t operator()(std::uint32_t original) const {
    return DifferencePixel(Gain[(original >> 16) & 255] + Gain[(original >> 8) & 255] + Gain[original & 255]);
  }

private:
  // Per channel value: (v - simple)^2 - (v - smart)^2. Both roundings
  // treat every channel alike, so one table serves all three.
  std::array<int, 256> Gain{};
};

// Writes the difference view of every pixel of the original into the
// difference picture, which must be at least as large.
void FillDifferencePicture(const CodeTables& tables, const PixelRows& original, const PixelRows& difference);

// The same view of two roundings that are not a per-value map (dithered
// ones): the errors taken from the rounded pictures, pixel by pixel. All
// four pictures alike in size or larger than the original.
void FillDifferenceOfRoundings(const PixelRows& original, const PixelRows& simple, const PixelRows& smart,
                               const PixelRows& difference);
