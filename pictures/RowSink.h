// Where a decoder hands the picture's rows, top row first.
#pragma once

#include <cstdint>
#include <string>

struct RowRegion {
  int Width = 0, Height = 0;  // the part wanted
  int Left = 0, Top = 0;      // its top-left pixel in the picture
};

class RowSink {
public:
  virtual ~RowSink() = default;
  // Asked before Begin, with the picture's full size, by a decoder that can
  // hand the picture reduced to 1/f of each side for about the cost of
  // decoding it that small (JPEG). The answer is 1, 2, 4 or 8; Begin then
  // gets the reduced size, each side rounded up, and regions are of the
  // reduced picture. Other decoders never ask.
  virtual int Reduction(int /*width*/, int /*height*/) { return 1; }
  // Before Begin, by a decoder whose file stores the picture grey: one
  // channel (grey PNG, one-component JPEG), or a colour table of greys
  // alone. Its rows then hold only grey pixels.
  virtual void StoredGrey() {}
  // Once the header is read, with the picture's full size. Gives the region to deliver, cut to the picture (see
  // ClampedRegion): the window asks for its corner, the command line for everything. Rows and columns outside it need
  // not be decoded, but the whole file is still checked.
  virtual RowRegion Begin(int width, int height) = 0;
  // Row y of the region (0 = its top, the picture's row Top): region.Width words 0x00RRGGBB, from column Left on. Called for y = 0, 1, ... in
  // order, each once; the words are valid only during the call.
  virtual void Row(int y, const std::uint32_t* pixels) = 0;
  // Once the whole file has been read without error, for each thing a full
  // decode of it warns about (a JPEG file that ends early, say), in the
  // decoder's words. A warning is not an error: the rows stand.
  virtual void Warning(const std::string& /*message*/) {}
};

// A word 0x00RRGGBB whose channels are equal.
inline bool IsGrey(std::uint32_t pixel) {
  return (pixel >> 16 & 0xFF) == (pixel & 0xFF) && (pixel >> 8 & 0xFF) == (pixel & 0xFF);
}

// The region a decoder delivers: what the sink asked for, cut to the
// picture. It begins inside the picture or at its far edge, and each side
// runs at most to the picture's edge.
inline RowRegion ClampedRegion(RowRegion asked, int width, int height) {
  const auto clamp = [](int value, int most) { return value < 0 ? 0 : value > most ? most : value; };
  const int left = clamp(asked.Left, width), top = clamp(asked.Top, height);
  return {clamp(asked.Width, width - left), clamp(asked.Height, height - top), left, top};
}

// Decoders that need the whole region before its top row is known (run-length
// bitmaps, interlaced PNG) hold at most this much of it; progressive JPEG has
// the same cap, libjpeg's.
inline constexpr std::uint64_t MaxRegionBufferBytes = 240ull << 20;
