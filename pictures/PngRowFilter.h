// The filter of each PNG row: the byte that names it and the row's bytes
// as that filter predicts them from their neighbours.
//
// Rows with at most sixteen values in each channel (every rounding, the
// difference view, the chart) go unfiltered: their repeats are what
// deflate finds, and a filter turns the few levels into many differences.
// On the rounded bench photograph this makes files a quarter smaller than
// the usual choice at the same level. Other rows (photographs) take the
// usual choice: the filter whose bytes, read as signed, have the least sum
// of absolute values.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

enum class PngFilter : std::uint8_t { None, Sub, Up, Average, Paeth };

class PngRowFilter {
public:
  // Rows of `rowBytes` bytes, `channels` bytes a pixel (1 for samples of
  // fewer than 8 bits, which PNG filters byte by byte).
  PngRowFilter(std::size_t rowBytes, std::size_t channels);

  // The filter byte and the filtered bytes of the next row, top row first;
  // valid until the next call.
  std::span<const std::uint8_t> Filter(std::span<const std::uint8_t> row);

private:
  void Apply(PngFilter filter, std::span<const std::uint8_t> row, std::uint8_t* out) const;

  std::size_t Channels;
  std::vector<std::uint8_t> Above;  // the previous row, zeros above the top row
  std::vector<std::uint8_t> Chosen, Trial;
};
