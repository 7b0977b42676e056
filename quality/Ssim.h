// SSIM of a rounding against its original (Wang, Bovik, Sheikh and
// Simoncelli 2004, their reference parameters): an 11 x 11 Gaussian window
// with sigma 1.5, normalised; K1 = 0.01, K2 = 0.03, L = 255; per channel on
// the 8-bit values over every window that lies wholly inside the picture;
// the mean of the three channels. A picture under 11 pixels in either side
// has no SSIM.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "PixelRows.h"

// The SSIM of every window summed per channel, so that pictures (or parts
// of one) can be pooled before the mean is taken.
struct SsimSums {
  std::array<double, 3> Sum{};  // red, green, blue
  std::uint64_t Windows = 0;

  SsimSums& operator+=(const SsimSums& other);
  // Per channel and the mean of the three; none for no windows.
  std::optional<double> Channel(int channel) const;
  std::optional<double> Mean() const;
};

// SSIM streamed over a picture's rows, top row first: it keeps eleven rows
// of filtered context, not the picture. Words are 0x00RRGGBB, top bytes
// ignored.
class SsimRows {
public:
  explicit SsimRows(std::size_t width);

  // The next row of the original and of the rounding, each width words.
  void Add(const std::uint32_t* original, const std::uint32_t* rounded);
  SsimSums Sums() const;

private:
  void AddWindowRow();

  std::size_t Width, Columns;  // Columns: window positions in a row, width - 10
  std::size_t RowsAdded = 0;
  // Eleven rows, each the horizontal pass of four sums per channel: x and y
  // (both less 128), x^2 + y^2 and x y.
  std::vector<float> Ring;
  std::vector<float> Planes, Window;  // one row's four planes; one window row's four sums
  std::vector<double> ColumnSums;     // per channel and column, the SSIM of every window row so far
};

// The SSIM of a whole picture against its rounding (at least as large).
SsimSums MeasureSsim(const PixelRows& original, const PixelRows& rounded);
