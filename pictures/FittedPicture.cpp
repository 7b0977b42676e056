/*
 * Averages a picture's rows into square blocks, each block's mean becoming one shown pixel.
 * Reduction, when asked first, records the full size, from which Begin sets the block side. Row
 * adds into Sums, and EmitRow turns these into a shown row and clears them, so rows must come once
 * each, top to bottom.
 */
#include "FittedPicture.h"

#include <algorithm>

int FitBlock(int width, int height, int side) {
  // The 1 keeps the block at least 1 for an empty picture, so Step never divides by zero.
  const int largest = std::max({width, height, 1});
  return (largest + side - 1) / side;
}

int ReductionFor(int block) {
  for (const int f : {8, 4, 2})
    if (block % f == 0) return f;
  return 1;
}

int FittedPicture::Reduction(int width, int height) {
  Asked = ReductionFor(FitBlock(width, height, Side));
  Picture.FullWidth = width;
  Picture.FullHeight = height;
  return Asked;
}

RowRegion FittedPicture::Begin(int width, int height) {
  if (Asked == 0) {
    Picture.FullWidth = width;
    Picture.FullHeight = height;
  }
  const int block = FitBlock(Picture.FullWidth, Picture.FullHeight, Side);
  // Exact, as Asked divides block: 6000 pixels into 500 give blocks of 12, reduced by 4 and then
  // averaged 3 x 3.
  Step = Asked == 0 ? block : block / Asked;
  Width = width;
  Height = height;
  Picture.Width = (width + Step - 1) / Step;
  Picture.Height = (height + Step - 1) / Step;
  Picture.Pixels.assign(static_cast<std::size_t>(Picture.Width) * Picture.Height, 0);
  Sums.assign(static_cast<std::size_t>(Picture.Width) * 3, 0);
  Asked = 0;  // the next decode asks again
  return {width, height, 0, 0};
}

namespace {

// A pixel's channels spread 21 bits apart, so that one addition sums all
// three: a lane holds the sum of LaneRun pixels without carrying into the
// next.
constexpr int LaneRun = 8192;
constexpr std::uint64_t LaneMask = (1u << 21) - 1;

std::uint64_t Spread(std::uint32_t pixel) {
  return std::uint64_t{pixel & 0xFF0000} << 26 | std::uint64_t{pixel & 0xFF00} << 13 | (pixel & 0xFF);
}

}  // namespace

void FittedPicture::Row(int y, const std::uint32_t* pixels) {
  std::uint64_t* sum = Sums.data();
  for (int x = 0; x < Width; x += Step, sum += 3) {
    const int end = std::min(x + Step, Width);
    // 8192 pixels of 255 sum to 2088960, just below 2^21 = 2097152.
    for (int from = x; from < end; from += LaneRun) {
      std::uint64_t lanes = 0;
      for (int i = from, to = std::min(from + LaneRun, end); i < to; ++i) lanes += Spread(pixels[i]);
      sum[0] += lanes >> 42, sum[1] += lanes >> 21 & LaneMask, sum[2] += lanes & LaneMask;
    }
  }
  // The last block may be short: with Height 10 and Step 4, row 9 emits shown row 2 from 2 rows.
  if ((y + 1) % Step == 0 || y + 1 == Height) EmitRow(y / Step, y % Step + 1);
}

void FittedPicture::EmitRow(int shownRow, int rowsInBlock) {
  std::uint32_t* out = Picture.Pixels.data() + static_cast<std::size_t>(shownRow) * Picture.Width;
  for (int c = 0; c < Picture.Width; ++c) {
    const std::uint64_t count = static_cast<std::uint64_t>(std::min(Step, Width - c * Step)) * rowsInBlock;
    // Rounds half up in integers: a total of 5 over 2 pixels gives 12 / 4 = 3.
    const auto mean = [count](std::uint64_t total) { return static_cast<std::uint32_t>((2 * total + count) / (2 * count)); };
    const std::uint64_t* sum = Sums.data() + 3 * c;
    out[c] = mean(sum[0]) << 16 | mean(sum[1]) << 8 | mean(sum[2]);
  }
  std::fill(Sums.begin(), Sums.end(), 0);
}
