#include "FittedPicture.h"

#include <algorithm>

int FitBlock(int width, int height, int side) {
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

void FittedPicture::Row(int y, const std::uint32_t* pixels) {
  std::uint64_t* sum = Sums.data();
  for (int x = 0; x < Width; x += Step, sum += 3) {
    const int end = std::min(x + Step, Width);
    std::uint64_t r = 0, g = 0, b = 0;
    for (int i = x; i < end; ++i) {
      r += pixels[i] >> 16 & 0xFF;
      g += pixels[i] >> 8 & 0xFF;
      b += pixels[i] & 0xFF;
    }
    sum[0] += r, sum[1] += g, sum[2] += b;
  }
  if ((y + 1) % Step == 0 || y + 1 == Height) EmitRow(y / Step, y % Step + 1);
}

void FittedPicture::EmitRow(int shownRow, int rowsInBlock) {
  std::uint32_t* out = Picture.Pixels.data() + static_cast<std::size_t>(shownRow) * Picture.Width;
  for (int c = 0; c < Picture.Width; ++c) {
    const std::uint64_t count = static_cast<std::uint64_t>(std::min(Step, Width - c * Step)) * rowsInBlock;
    const auto mean = [count](std::uint64_t total) { return static_cast<std::uint32_t>((2 * total + count) / (2 * count)); };
    const std::uint64_t* sum = Sums.data() + 3 * c;
    out[c] = mean(sum[0]) << 16 | mean(sum[1]) << 8 | mean(sum[2]);
  }
  std::fill(Sums.begin(), Sums.end(), 0);
}
