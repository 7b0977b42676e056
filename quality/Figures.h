// How far the simple and the smart rounding move a picture's values, and
// the least that any sixteen levels could do, all from its histograms.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "CodeTables.h"
#include "Histogram.h"
#include "PixelRows.h"

struct RoundingError {
  std::array<std::uint64_t, 3> SquaredError{};  // per channel: sum over pixels of (stored - rounded)^2
  std::uint64_t Pixels = 0;
  double Mse() const;                    // sum of the three / (3 * Pixels); 0 for no pixels
  double ChannelMse(int channel) const;  // one channel's / Pixels; 0 for no pixels
};

// Adds one row of a rounding's squared errors, channel by channel, to the
// sums; for roundings that are not a per-value map (dithered ones).
void AddRowError(RoundingError& error, const std::uint32_t* original, const std::uint32_t* rounded,
                 std::size_t width);
// The error of a whole picture's rounding (at least as large).
RoundingError MeasureError(const PixelRows& original, const PixelRows& rounded);

struct RoundingFigures {
  RoundingError Simple, Smart;
  RoundingError Uniform;                     // the evenly spaced reference: UniformLevel of each value
  std::uint64_t BestLevelsSquaredError = 0;  // the 16-level optimum, three channels pooled
  double BestLevelsMse() const;              // / (3 * Pixels); 0 for no pixels
};

// The simple, the smart (by the given tables) and the uniform rounding of
// every counted value, and the 16-level optimum of the pooled histogram.
RoundingFigures MeasureRoundings(const ChannelHistograms& counts, const CodeTables& tables);

// The least sum of squared errors that any map of the values 0-255 to at
// most `levels` output levels (whole numbers 0-255) reaches on this
// histogram. ERangeError for fewer than one level.
std::uint64_t LeastLevelsError(const Histogram& counts, int levels = 16);

// 10 log10(255^2 / mse); +infinity for mse 0.
double Psnr(double mse);
