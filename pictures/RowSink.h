// Where a decoder hands the picture's rows, top row first.
#pragma once

#include <cstdint>

struct RowRegion {
  int Width = 0, Height = 0;  // the top-left part wanted
};

class RowSink {
public:
  virtual ~RowSink() = default;
  // Once the header is read, with the picture's full size. Gives the top-left region to deliver (a side beyond the
  // picture's is taken as the picture's): the window asks for its corner, the command line for everything. Rows and
  // columns outside it need not be decoded, but the whole file is still checked.
  virtual RowRegion Begin(int width, int height) = 0;
  // Row y (0 = top) of the region: region.Width words 0x00RRGGBB, left column first. Called for y = 0, 1, ... in
  // order, each once; the words are valid only during the call.
  virtual void Row(int y, const std::uint32_t* pixels) = 0;
};

// The region a decoder delivers: what the sink asked for, each side between
// 0 and the picture's.
inline RowRegion ClampedRegion(RowRegion asked, int width, int height) {
  const auto clamp = [](int value, int most) { return value < 0 ? 0 : value > most ? most : value; };
  return {clamp(asked.Width, width), clamp(asked.Height, height)};
}

// Decoders that need the whole region before its top row is known (run-length
// bitmaps, interlaced PNG) hold at most this much of it; progressive JPEG has
// the same cap, libjpeg's.
inline constexpr std::uint64_t MaxRegionBufferBytes = 240ull << 20;
