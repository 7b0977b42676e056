// The whole picture scaled down into a square area, each shown pixel the
// mean of a block of the picture's: what the window's fit view draws. Only
// the shown pixels and one row of sums are held, whatever the picture's size.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "LoadedPicture.h"
#include "RowSink.h"

// The smallest whole s with width / s and height / s both at most `side`.
int FitBlock(int width, int height, int side);

// The largest of 8, 4 and 2 that divides `block`, or 1: the reduction a
// JPEG decode can do first, leaving blocks of block / f of its pixels.
int ReductionFor(int block);

// Each shown pixel is the rounded mean, half up, of its s x s block per
// channel (s = FitBlock of the picture); blocks at the right and bottom
// edges average what they have. A picture that fits shows whole at full
// size. A decoder that reduces the picture first (see RowSink::Reduction)
// is given blocks of what it hands instead.
class FittedPicture final : public RowSink {
public:
  explicit FittedPicture(int side) : Side(side) {}

  int Reduction(int width, int height) override;
  RowRegion Begin(int width, int height) override;
  void Row(int y, const std::uint32_t* pixels) override;

  // Once the decode has returned without error: Width x Height are the shown
  // size, FullWidth x FullHeight the picture's.
  LoadedPicture Take() { return std::move(Picture); }

private:
  void EmitRow(int shownRow, int rowsInBlock);

  int Side;
  int Asked = 0;     // the reduction given when asked, 0 when not asked
  int Step = 1;      // block side in pixels as handed
  int Width = 0;     // of the picture as handed
  int Height = 0;
  std::vector<std::uint64_t> Sums;  // red, green, blue per shown column
  LoadedPicture Picture;
};
