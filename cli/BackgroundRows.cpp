#include "BackgroundRows.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Large enough that handing over costs little, small enough that two
// batches stay a few megabytes.
constexpr std::size_t BatchBytes = 1 << 20;

}  // namespace

RowRegion BackgroundRows::Begin(int width, int height) {
  const RowRegion region = Worker.Begin(width, height);
  Width = region.Width;
  const std::size_t rowBytes = std::max<std::size_t>(1, static_cast<std::size_t>(Width) * 4);
  RowsPerBatch = static_cast<int>(std::max<std::size_t>(1, BatchBytes / rowBytes));
  Filling.Words.resize(static_cast<std::size_t>(Width) * static_cast<std::size_t>(RowsPerBatch));
  Working.Words.resize(Filling.Words.size());
  return region;
}

void BackgroundRows::Row(int y, const std::uint32_t* pixels) {
  if (Filling.Rows == 0) Filling.FirstRow = y;
  std::memcpy(Filling.Words.data() + static_cast<std::size_t>(Filling.Rows) * static_cast<std::size_t>(Width),
              pixels, static_cast<std::size_t>(Width) * 4);
  if (++Filling.Rows == RowsPerBatch) HandOver();
}

// Waits until the worker is done with the last batch (raising what it
// raised), then gives it this one.
void BackgroundRows::HandOver() {
  Handed.Wait();
  std::swap(Filling, Working);
  Filling.Rows = 0;
  Handed.Run([this] {
    for (int r = 0; r < Working.Rows; ++r)
      Worker.Row(Working.FirstRow + r, Working.Words.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(Width));
  });
}

void BackgroundRows::Finish() {
  if (Filling.Rows > 0) HandOver();
  Handed.Wait();
}
