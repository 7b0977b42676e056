// Per-channel counts of a picture's stored values: all that the error of
// any per-value rounding depends on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "PixelRows.h"

using Histogram = std::array<std::uint64_t, 256>;

struct ChannelHistograms {
  std::array<Histogram, 3> Channel{};  // red, green, blue: bits 16-23, 8-15, 0-7 of a 0x00RRGGBB word
  Histogram Pooled() const;            // the three summed
  std::uint64_t Pixels() const;        // count of pixels (= sum of one channel's histogram)
  ChannelHistograms& operator+=(const ChannelHistograms& other);
};

// Counts rows one at a time, as a decoder hands them over.
class ChannelCounter {
public:
  void Count(const std::uint32_t* row, std::size_t width);  // top bytes ignored
  ChannelHistograms Counts() const;

private:
  ChannelHistograms Even, Odd;
};

// Counts every pixel of the rows (top byte ignored). Raises as
// CheckLoopRows does for sizes the row loops cannot take.
ChannelHistograms CountChannels(const PixelRows& rows);
