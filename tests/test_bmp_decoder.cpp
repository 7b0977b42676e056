// The bitmap decoder on small files put together here, byte by byte, so
// that each case shows the one thing it is about.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BmpBuilder.h"
#include "WindowCorner.h"
#include "Exceptions.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Grid = std::vector<std::vector<std::uint32_t>>;  // rows top first

// Compression codes as stored in the header. The refusal tests pass other codes, such as 4, 5 and
// 6, as plain numbers.
constexpr std::uint32_t BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3;

// Packs raw pixel values into rows as stored: high bits first below 8
// bits, little-endian above, each row padded to four bytes.
Bytes PackRows(unsigned bitCount, const Grid& rowsInFileOrder) {
  // Rows are packed in the order given, so the caller decides between bottom-up and top-down.
  // Values are not masked: below 8 bits, one that needs more than bitCount bits would spill into
  // the pixel before it.
  Bytes out;
  for (const auto& row : rowsInFileOrder) {
    // Rounds the row's bits up to whole 32-bit units. Nine pixels at 24 bits are 216 bits: (216 +
    // 31) / 32 = 7 units, so 28 bytes for 27 bytes of colour. The padding stays 0.
    Bytes packed((row.size() * bitCount + 31) / 32 * 4, 0);
    for (std::size_t x = 0; x < row.size(); ++x) {
      if (bitCount < 8) {
        const std::size_t bit = x * bitCount;
        // The leftmost pixel takes the highest bits of its byte. At 4 bits, pixel 0 is shifted by
        // 4 and pixel 1 by 8 - 4 - 4 = 0. The |= keeps the pixels already packed into the same
        // byte.
        packed[bit / 8] |= static_cast<std::uint8_t>(row[x] << (8 - bitCount - bit % 8));
      } else {
        // Lowest byte first, so at 24 bits 0x123456 is stored as 56 34 12, which is blue, green,
        // red.
        for (unsigned b = 0; b < bitCount / 8; ++b)
          packed[x * bitCount / 8 + b] = static_cast<std::uint8_t>(row[x] >> (8 * b));
      }
    }
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

// Turns a top-first grid into bottom-up file order, or back again. It works on its own copy, so
// the caller's grid keeps its order.
Grid Reversed(Grid rows) { return {rows.rbegin(), rows.rend()}; }

// Distinct colours for the palette tests; index 0 is not black, so that
// "index 0" and "black" can be told apart.
std::uint32_t TestColour(std::uint32_t index) {
  // Green is 255 - index, so no two indices from 0 to 255 share a colour, and none of them gives
  // black. Index 0 gives 0x0BFF5A. Past 255 the subtraction wraps round and sets bits above the 24
  // of the colour, so such entries can fill a long table but are no use as expected pixels.
  return ((index * 37 + 11) & 0xFF) << 16 | (255 - index) << 8 | (index ^ 0x5A);
}

// May be asked for more entries than the depth can index; the tests with a table of 300 rely on
// that.
std::vector<std::uint32_t> TestPalette(std::size_t entries) {
  std::vector<std::uint32_t> palette;
  for (std::uint32_t i = 0; i < entries; ++i) palette.push_back(TestColour(i));
  return palette;
}

// Builds the expected colours straight from TestColour and not from a file's palette, so it holds
// only for indices that the file's table really covers.
Grid ThroughPalette(const Grid& indices) {
  Grid out = indices;
  for (auto& row : out)
    for (auto& v : row) v = TestColour(v);
  return out;
}

// Cuts the flat pixel array into rows so that a whole picture can be compared with a Grid in one
// step. It relies on Pixels holding Width * Height values, row after row with no padding. An empty
// picture gives an empty grid.
Grid PixelsOf(const LoadedPicture& picture) {
  Grid out(static_cast<std::size_t>(picture.Height));
  for (int y = 0; y < picture.Height; ++y)
    out[y].assign(picture.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.Width,
                  picture.Pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * picture.Width);
  return out;
}

// The decoder's message, or "(decoded)".
std::string Outcome(const Bytes& file) {
  // Only Exception is turned into text. Anything else that is thrown goes on to the test framework
  // and fails the test. A file that decodes gives a text that matches neither message, so a bad
  // file that gets through shows up as a mismatch.
  try {
    DecodeCorner(PictureKind::Bitmap, file);
  } catch (const Exception& e) {
    return e.message();
  }
  return "(decoded)";
}

// The refusal cases expect this one when the file ends before its headers, masks or colour table
// do, and NotValid when a field holds a value that is not accepted. Pixel data that end early give
// neither.
const std::string ReadError = "Stream read error";
const std::string NotValid = "Bitmap image is not valid";

// A small picture of the given depth in a 40-byte header, bottom-up, its
// image size left 0.
BmpFile Small(unsigned bitCount, const Grid& rawTopFirst) {
  BmpFile f;
  f.ImageSize = 0;
  f.BitCount = bitCount;
  // The first row sets the width, so the grid needs at least one row, and all its rows must be of
  // the same length.
  f.Width = static_cast<std::int32_t>(rawTopFirst[0].size());
  f.Height = static_cast<std::int32_t>(rawTopFirst.size());
  // A full table: 2, 16 or 256 entries. Tests that want a shorter or longer one replace it
  // afterwards.
  if (bitCount <= 8) f.Palette = TestPalette(std::size_t{1} << bitCount);
  // The rows go in bottom first. A test that then makes Height negative must pack them again top
  // first, unless there is only one row or the row order does not matter to it.
  f.Pixels = PackRows(bitCount, Reversed(rawTopFirst));
  return f;
}

// ------------------------------------------------------ depths and headers

struct DepthCase {
  const char* Name;
  unsigned BitCount;
  // Values as stored in the file: palette indices up to 8 bits, packed channels at 16 bits and
  // above.
  Grid Raw;       // top row first
  Grid Expected;  // colours
};

// Nine pixels a row, so every depth but 32 needs row padding and the
// packed depths cross a byte.
const std::vector<DepthCase>& DepthCases() {
  // The grids are static so that they are built once, on the first call; the cases below copy them
  // and derive their expected colours from them.
  static const Grid bits = {{1, 0, 1, 1, 0, 0, 1, 0, 1}, {0, 1, 1, 0, 1, 0, 0, 0, 1}};
  static const Grid nibbles = {{0, 1, 2, 3, 4, 5, 6, 7, 8}, {15, 14, 13, 12, 11, 10, 9, 0, 15}};
  static const Grid bytes = {{0, 1, 2, 127, 128, 200, 254, 255, 9},
                             {255, 3, 64, 65, 0, 17, 99, 100, 1}};
  // At 16 bits a level v becomes v * 255 / 31, rounded to nearest. 0x4210 holds 16 in each
  // channel: 131.6 gives 132, or 0x84. 0x5294 holds 20 in each: 164.5 gives 165, or 0xA5. 0x8000
  // sets only the unused bit and so must come out black.
  static const std::vector<DepthCase> cases = {
      {"1 bit", 1, bits, ThroughPalette(bits)},
      {"4 bits", 4, nibbles, ThroughPalette(nibbles)},
      {"8 bits", 8, bytes, ThroughPalette(bytes)},
      // 5-5-5, the top bit unused; levels scaled so that 31 is 255.
      {"16 bits",
       16,
       {{0x7FFF, 0x0000, 0x7C00, 0x03E0, 0x001F, 0x8000, 0x4210, 0x0421, 0x3DEF},
        {0xFFFF, 0x7FE0, 0x0010, 0x0200, 0x4000, 0x0001, 0x0020, 0x0400, 0x5294}},
       {{0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0x848484, 0x080808, 0x7B7B7B},
        {0xFFFFFF, 0xFFFF00, 0x000084, 0x008400, 0x840000, 0x000008, 0x000800, 0x080000, 0xA5A5A5}}},
      {"24 bits",
       24,
       {{0x000000, 0xFFFFFF, 0x123456, 0xFF0000, 0x00FF00, 0x0000FF, 0x010203, 0xFEDCBA, 0x808080},
        {0x0F0F0F, 0xF0F0F0, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x7F8081, 0x020100, 0x00AA00, 0x55AA55}},
       {{0x000000, 0xFFFFFF, 0x123456, 0xFF0000, 0x00FF00, 0x0000FF, 0x010203, 0xFEDCBA, 0x808080},
        {0x0F0F0F, 0xF0F0F0, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x7F8081, 0x020100, 0x00AA00, 0x55AA55}}},
      // 8-8-8 with the top byte ignored.
      {"32 bits",
       32,
       {{0x00000000, 0xFFFFFFFF, 0x00123456, 0x80FF0000, 0x0100FF00, 0x000000FF, 0xAB010203,
         0x00FEDCBA, 0x7F808080},
        {0x000F0F0F, 0x00F0F0F0, 0xFF00FFFF, 0x00FF00FF, 0x00FFFF00, 0x007F8081, 0x00020100,
         0x0000AA00, 0x0055AA55}},
       {{0x000000, 0xFFFFFF, 0x123456, 0xFF0000, 0x00FF00, 0x0000FF, 0x010203, 0xFEDCBA, 0x808080},
        {0x0F0F0F, 0xF0F0F0, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x7F8081, 0x020100, 0x00AA00, 0x55AA55}}},
  };
  return cases;
}

// One way to wrap the same pixels: the size of the header, which also tells its kind, and the
// order of the rows.
struct Layout {
  const char* Name;
  std::uint32_t HeaderSize;
  bool TopDown;
};

TEST(BmpDecoder, DecodesEveryDepthUnderEveryHeaderAndRowOrder) {
  const Layout layouts[] = {{"core header", 12, false},    {"info header", 40, false},
                            {"info header, top-down", 40, true}, {"64-byte header", 64, false},
                            {"V4 header, top-down", 108, true},  {"V5 header", 124, false}};
  for (const DepthCase& depth : DepthCases()) {
    for (const Layout& layout : layouts) {
      // Core files hold 1, 4, 8 or 24 bits; no top-down order either.
      if (layout.HeaderSize == 12 && (depth.BitCount == 16 || depth.BitCount == 32)) continue;
      SCOPED_TRACE(std::string(depth.Name) + ", " + layout.Name);
      // Built anew for each pair of depth and layout, so that no change made for one layout
      // reaches the next.
      BmpFile f = Small(depth.BitCount, depth.Raw);
      f.HeaderSize = layout.HeaderSize;
      if (layout.TopDown) {
        // The sign of the height tells the row order, so the sign and the packing must change
        // together. With only one of them changed, the two rows would come out swapped.
        f.Height = -f.Height;
        f.Pixels = PackRows(depth.BitCount, depth.Raw);
      }
      const LoadedPicture picture = DecodeCorner(PictureKind::Bitmap, f.Build());
      EXPECT_EQ(picture.FullWidth, 9);
      // The height is reported as 2 for the top-down layouts too, where the file holds -2.
      EXPECT_EQ(picture.FullHeight, 2);
      EXPECT_EQ(PixelsOf(picture), depth.Expected);
    }
  }
}

TEST(BmpDecoder, EmptyFileIsAnEmptyPicture) {
  // No bytes at all is a case of its own: it gives a picture of size 0 and does not throw, while a
  // file of a single byte is refused with the read error.
  const LoadedPicture picture = DecodeCorner(PictureKind::Bitmap, std::span<const std::uint8_t>{});
  EXPECT_EQ(picture.Width, 0);
  EXPECT_EQ(picture.Height, 0);
  EXPECT_EQ(picture.FullWidth, 0);
  EXPECT_EQ(picture.FullHeight, 0);
  EXPECT_TRUE(picture.Pixels.empty());
}

// ------------------------------------------------------------ colour tables

TEST(BmpDecoder, ColourTablesOfAnyLengthAndIndicesPastThem) {
  // Indices past the table must give black and not entry 0. The two can be told apart because
  // TestColour(0) is not black.
  const std::uint32_t black = 0;
  struct Case {
    const char* Name;
    std::uint32_t HeaderSize;
    unsigned BitCount;
    // What the header claims, kept apart from the number of entries written. It is 0 in the core
    // cases, since a core header has no such field.
    std::uint32_t ColoursUsed;
    std::size_t Entries;  // written to the file
    std::vector<std::uint32_t> Raw;
    std::vector<std::uint32_t> Expected;
  };
  const Case cases[] = {
      {"3 used of 256", 40, 8, 3, 3, {0, 1, 2, 3, 255}, {TestColour(0), TestColour(1), TestColour(2), black, black}},
      {"1 entry at 1 bit", 40, 1, 1, 1, {0, 1, 1, 0}, {TestColour(0), black, black, TestColour(0)}},
      {"5 entries at 4 bits", 40, 4, 5, 5, {4, 5, 15}, {TestColour(4), black, black}},
      // More entries than 8 bits can index: the rest is skipped.
      {"300 entries", 40, 8, 300, 300, {0, 255, 128}, {TestColour(0), TestColour(255), TestColour(128)}},
      // A core table ends where the pixels begin.
      {"core, 3 of 256", 12, 8, 0, 3, {0, 2, 3, 200}, {TestColour(0), TestColour(2), black, black}},
      {"core, 1 of 2", 12, 1, 0, 1, {1, 0}, {black, TestColour(0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case is a single row, so the order of rows plays no part.
    BmpFile f = Small(c.BitCount, {c.Raw});
    f.HeaderSize = c.HeaderSize;
    f.ColoursUsed = c.ColoursUsed;
    // Replaces the full table that Small put in, so that the file holds just the entries of the
    // case.
    f.Palette = TestPalette(c.Entries);
    EXPECT_EQ(PixelsOf(DecodeCorner(PictureKind::Bitmap, f.Build())), Grid{c.Expected});
  }
}

TEST(BmpDecoder, PixelsStartAtTheOffsetTheFileGivesWhenItIsUsable) {
  const Grid raw = {{1, 2, 3}};
  struct Case {
    const char* Name;
    std::uint32_t ColoursUsed;
    // Bytes between the table and the pixels. If the decoder ignored the offset, it would take the
    // value 0xEE for an index and give colour 238 in place of 1, 2 and 3.
    Bytes Gap;
    std::optional<std::uint32_t> Offset;  // default: after the gap
  };
  const Case cases[] = {
      {"after unused bytes", 0, Bytes(7, 0xEE), std::nullopt},
      {"offset 0: right after the table", 0, {}, 0},
      {"offset 0: right after a table of 300", 300, {}, 0},
      {"offset into the header: after the table", 0, {}, 20},
      {"offset past the end: after the table", 0, {}, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    BmpFile f = Small(8, raw);
    f.ColoursUsed = c.ColoursUsed;
    // The fallback position follows the table as declared, all 300 entries of it and not just the
    // 256 that can be indexed; otherwise table bytes would be read as pixels. With ColoursUsed 0,
    // the full table from Small stays.
    if (c.ColoursUsed != 0) f.Palette = TestPalette(c.ColoursUsed);
    f.Gap = c.Gap;
    f.PixelOffset = c.Offset;
    EXPECT_EQ(PixelsOf(DecodeCorner(PictureKind::Bitmap, f.Build())), ThroughPalette(raw));
  }
}

// Nothing is allocated or read for what these fields claim.
TEST(BmpDecoder, IgnoresFileSizeImageSizeDensitiesAndProfile) {
  const Grid raw = {{1, 0}, {2, 3}};
  // Each change is made to a fresh file. The sizes lie on both sides of the truth: 26 is less than
  // the headers alone, the large ones are far more than the file holds.
  const std::function<void(BmpFile&)> changes[] = {
      [](BmpFile& f) { f.FileSize = 0x7DDDDDDD; },
      [](BmpFile& f) { f.FileSize = 26; },
      [](BmpFile& f) { f.ImageSize = 0x7EEEEEEE; },
      [](BmpFile& f) { f.XDensity = 30000000, f.YDensity = -3; },
  };
  for (const auto& change : changes) {
    BmpFile f = Small(8, raw);
    change(f);
    EXPECT_EQ(PixelsOf(DecodeCorner(PictureKind::Bitmap, f.Build())), ThroughPalette(raw));
  }
  // A V5 header whose profile offset and size point far outside the file.
  BmpFile f = Small(8, raw);
  f.HeaderSize = 124;
  Bytes file = f.Build();
  // The V5 header keeps its profile offset at byte 112 and the profile size at 116, counted after
  // the 14 bytes of the file header. Both are little-endian, so setting the fourth byte to 0x7F
  // makes each value at least 0x7F000000.
  for (std::size_t at : {14u + 112u, 14u + 116u}) file[at + 3] = 0x7F;
  EXPECT_EQ(PixelsOf(DecodeCorner(PictureKind::Bitmap, file)), ThroughPalette(raw));
}

// ---------------------------------------------------------------- bit fields

TEST(BmpDecoder, BitFieldsOfAnyWidthScaleToFullRange) {
  struct Case {
    const char* Name;
    unsigned BitCount;
    std::uint32_t HeaderSize;
    // Red, green and blue, in that order, then alpha in the cases that give a fourth. They follow
    // a 40-byte header and lie inside the longer ones.
    std::vector<std::uint32_t> Masks;
    std::vector<std::uint32_t> Raw;
    std::vector<std::uint32_t> Expected;
  };
  // A level v of an n-bit channel becomes v * 255 / (2^n - 1), rounded to nearest. An exact half
  // cannot occur, since 2^n - 1 is odd. In the 2-3-1 case 0x17 is red 1 of 3, green 3 of 7 and
  // blue 1 of 1: 85, 109 and 255, so 0x556DFF. A mask of zero leaves no range to divide by, and
  // its channel must come out as 0.
  const Case cases[] = {
      // 32 of 63 is 129.5 -> 130; 1 of 31 is 8.2 -> 8, 1 of 63 is 4.05 -> 4.
      {"5-6-5 after the header", 16, 40, {0xF800, 0x07E0, 0x001F},
       {0xFFFF, 0x0400, 0x0820, 0xF800}, {0xFFFFFF, 0x008200, 0x080400, 0xFF0000}},
      {"2-3-1 in a 52-byte header", 16, 52, {0x30, 0x0E, 0x01},
       {0x17, 0x3F, 0x20, 0x08}, {0x556DFF, 0xFFFFFF, 0xAA0000, 0x009200}},
      // Green of 10 bits: 512 -> 127.6 -> 128, 3 -> 0.75 -> 1, 2 -> 0.5 -> 0.
      {"3-10-3", 16, 40, {0xE000, 0x1FF8, 0x0007},
       {0x1000, 0x0018, 0x0010, 0x6000, 0xFFFF}, {0x008000, 0x000100, 0x000000, 0x6D0000, 0xFFFFFF}},
      {"blue mask zero", 16, 40, {0xFF00, 0x00FF, 0}, {0xFFFF, 0x1234}, {0xFFFF00, 0x123400}},
      // Alpha bits change nothing.
      {"4-4-4 with alpha", 16, 56, {0x0F00, 0x00F0, 0x000F, 0xF000},
       {0x0F84, 0xFF84, 0x0000}, {0xFF8844, 0xFF8844, 0x000000}},
      {"channels in the high bits", 32, 124, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF},
       {0x112233FF, 0x11223300}, {0x112233, 0x112233}},
      // 1024 of 2047 is 127.56 -> 128.
      {"11-11-10 after the header", 32, 40, {0xFFE00000, 0x001FFC00, 0x000003FF},
       {0x800007FF, 0xFFFFFFFF, 0x00000400}, {0x8000FF, 0xFFFFFF, 0x000000}},
      // 2^17 of 2^18-1 is 127.5005 -> 128; 64 of 127 is 128.5 -> 129; 63 of 127 is 126.5 -> 126.
      {"7-18-7 in the header", 32, 108, {0xFE000000, 0x01FFFF80, 0x0000007F, 0},
       {0x01000000, 0x8000003F}, {0x008000, 0x81007E}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    BmpFile f = Small(c.BitCount, {c.Raw});
    f.HeaderSize = c.HeaderSize;
    // Small leaves the compression alone, so without this the masks would not be what describes
    // the pixels.
    f.Compression = BiBitfields;
    f.Masks = c.Masks;
    EXPECT_EQ(PixelsOf(DecodeCorner(PictureKind::Bitmap, f.Build())), Grid{c.Expected});
  }
}

// ---------------------------------------------------------------- run lengths

struct RleCase {
  const char* Name;
  unsigned BitCount;
  std::int32_t Width;
  std::int32_t Height;  // negative: top-down
  // The bytes exactly as stored, codes and padding included. PackRows is not used here, since the
  // rows of a stream have no fixed length.
  Bytes Stream;
  // What the stream should draw, as palette indices. RleFile does not read it, so callers that
  // work out their result elsewhere leave it empty.
  Grid Indices;  // top row first
};

// The case's stream behind a full colour table, its image size left 0.
BmpFile RleFile(const RleCase& c) {
  BmpFile f;
  f.ImageSize = 0;
  f.BitCount = c.BitCount;
  // The code must agree with the depth, as a mismatch is refused. Any depth but 8 gets the 4-bit
  // code here, so pass 4 or 8 only.
  f.Compression = c.BitCount == 8 ? BiRle8 : BiRle4;
  f.Width = c.Width;
  f.Height = c.Height;
  f.Palette = TestPalette(std::size_t{1} << c.BitCount);
  f.Pixels = c.Stream;
  return f;
}

TEST(BmpDecoder, RunLengthStreams) {
  // Unset pixels are palette index 0; the stream starts at the bottom row.
  const RleCase cases[] = {
      {"encoded runs, end of line, end of picture", 8, 4, 2,
       {3, 1, 1, 2, 0, 0, 4, 3, 0, 1}, {{3, 3, 3, 3}, {1, 1, 1, 2}}},
      {"absolute run of odd length, padded", 8, 5, 1,
       {0, 3, 5, 6, 7, 0, 2, 9, 0, 1}, {{5, 6, 7, 9, 9}}},
      {"absolute run of even length", 8, 5, 1,
       {0, 4, 1, 2, 3, 4, 1, 5, 0, 1}, {{1, 2, 3, 4, 5}}},
      {"delta right and up", 8, 4, 3,
       {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}, {{0, 0, 0, 0}, {0, 0, 0, 2}, {1, 0, 0, 0}}},
      {"early end of picture", 8, 3, 2, {2, 5, 0, 1, 3, 7}, {{0, 0, 0}, {5, 5, 0}}},
      {"stream ends with no end code", 8, 3, 2, {2, 5}, {{0, 0, 0}, {5, 5, 0}}},
      {"run past the right edge is clipped, not wrapped", 8, 3, 2,
       {5, 4, 0, 0, 1, 6, 0, 1}, {{6, 0, 0}, {4, 4, 4}}},
      {"absolute run past the right edge", 8, 2, 1, {0, 3, 1, 2, 3, 0, 0, 1}, {{1, 2}}},
      {"absolute run cut by the end of the file", 8, 4, 1, {0, 4, 1, 2}, {{1, 2, 0, 0}}},
      {"deltas out of the picture", 8, 3, 2,
       {0, 2, 200, 0, 2, 3, 0, 0, 1, 1, 0, 2, 0, 200, 3, 3, 0, 1}, {{1, 0, 0}, {0, 0, 0}}},
      {"top-down", 8, 2, -2, {2, 1, 0, 0, 2, 2, 0, 1}, {{1, 1}, {2, 2}}},
      {"4 bits: a run alternates its two indices", 4, 5, 1, {5, 0x12, 0, 1}, {{1, 2, 1, 2, 1}}},
      {"4 bits: absolute run of 5 takes 3 bytes, padded to 4", 4, 6, 1,
       {0, 5, 0x34, 0x56, 0x70, 0, 1, 0x99, 0, 1}, {{3, 4, 5, 6, 7, 9}}},
      {"4 bits: absolute run of 3 takes 2 bytes, no pad", 4, 5, 1,
       {0, 3, 0x12, 0x30, 2, 0xAB, 0, 1}, {{1, 2, 3, 10, 11}}},
      {"4 bits: end of line and delta", 4, 4, 2,
       {2, 0x11, 0, 0, 0, 2, 1, 0, 1, 0x22, 0, 1}, {{0, 2, 0, 0}, {1, 1, 0, 0}}},
  };
  for (const RleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The expected grid goes through the palette as a whole, so pixels the stream skips must show
    // the colour of entry 0 and not black.
    EXPECT_EQ(PixelsOf(DecodeCorner(PictureKind::Bitmap, RleFile(c).Build())), ThroughPalette(c.Indices));
  }
}

// ----------------------------------------------------------- big pictures

std::uint32_t Pattern(int x, int y) {
  // Red follows x and green follows y, each modulo 256, so a picture shifted by a few rows or
  // columns, or with its axes swapped, no longer matches.
  return static_cast<std::uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x * 3 + y * 5) & 0xFF));
}

TEST(BmpDecoder, KeepsOnlyTheTopLeftOfBigPictures) {
  // Both sides are larger than PictureSide, and they differ from each other so that a swapped full
  // width and height would show.
  constexpr int width = 530, height = 520;
  Grid topFirst(height, std::vector<std::uint32_t>(width));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) topFirst[y][x] = Pattern(x, y);
  Grid kept(PictureSide, std::vector<std::uint32_t>(PictureSide));
  for (int y = 0; y < PictureSide; ++y)
    for (int x = 0; x < PictureSide; ++x) kept[y][x] = Pattern(x, y);

  // The same corner is wanted from both orders. Bottom-up, the rows to drop are the first ones in
  // the file; top-down, they are the last.
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    BmpFile f = Small(24, topFirst);
    if (topDown) {
      f.Height = -height;
      f.Pixels = PackRows(24, topFirst);
    }
    const LoadedPicture picture = DecodeCorner(PictureKind::Bitmap, f.Build());
    EXPECT_EQ(picture.Width, PictureSide);
    EXPECT_EQ(picture.Height, PictureSide);
    EXPECT_EQ(picture.FullWidth, width);
    EXPECT_EQ(picture.FullHeight, height);
    EXPECT_EQ(PixelsOf(picture), kept);
  }
}

// The stream runs from the bottom; only its last 513 rows are kept.
TEST(BmpDecoder, KeepsOnlyTheTopLeftOfBigRunLengthPictures) {
  constexpr int side = 600;
  Bytes stream;
  for (int row = 0; row < side; ++row) {
    // Six runs of 100 fill the 600 pixels of a line. The index is the row in the stream plus the
    // number of the run, cut to 8 bits, so it tells both where a line came from and how far along
    // it a pixel lies.
    for (int run = 0; run < 6; ++run) {
      stream.push_back(100);
      stream.push_back(static_cast<std::uint8_t>(row + run));
    }
    stream.insert(stream.end(), {0, 0});
  }
  Grid kept(PictureSide, std::vector<std::uint32_t>(PictureSide));
  for (int y = 0; y < PictureSide; ++y)
    for (int x = 0; x < PictureSide; ++x)
      kept[y][x] = static_cast<std::uint8_t>(side - 1 - y + x / 100);
  const LoadedPicture picture = DecodeCorner(PictureKind::Bitmap, RleFile({"", 8, side, side, stream, {}}).Build());
  EXPECT_EQ(picture.FullWidth, side);
  EXPECT_EQ(picture.FullHeight, side);
  EXPECT_EQ(PixelsOf(picture), ThroughPalette(kept));
}

// ------------------------------------------------------ pixel data cut short

// Whatever the file does not reach is raw value 0: palette index 0, or
// black for direct colour. No message.
TEST(BmpDecoder, MissingPixelsAreRawZero) {
  struct Case {
    const char* Name;
    unsigned BitCount;
    std::size_t Keep;  // pixel bytes left in the file
    Grid Raw;          // top first
    Grid Expected;
  };
  const std::uint32_t i0 = TestColour(0);
  const Case cases[] = {
      // Bottom-up, 4 bytes a row: the bottom row and half of the middle one.
      {"palette", 8, 6, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
       {{i0, i0, i0}, {TestColour(4), TestColour(5), i0}, {TestColour(7), TestColour(8), TestColour(9)}}},
      // A pixel needs all its bytes: 5 bytes give one pixel and a part.
      {"direct colour", 24, 5, {{0x111111, 0x222222}}, {{0x111111, 0}}},
      {"no pixel bytes", 24, 0, {{0x111111}}, {{0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    BmpFile f = Small(c.BitCount, c.Raw);
    // Cuts from the end of the stored rows. As Small stores the bottom row first, it is the top of
    // the picture that goes missing.
    f.Pixels.resize(c.Keep);
    EXPECT_EQ(PixelsOf(DecodeCorner(PictureKind::Bitmap, f.Build())), c.Expected);
  }
}

// ------------------------------------------------------------------ errors

TEST(BmpDecoder, RefusesBadFilesWithTheirMessage) {
  // 14 + 40 + 1024 + 4 = 1082 bytes: file header, info header, 256 table entries and one padded
  // row. The cut at 14 + 40 + 1000 therefore falls inside the table.
  const Bytes good = Small(8, {{1, 2}}).Build();
  // Starts from a fresh valid file each time, so that the change made is the one reason for the
  // refusal.
  const auto with = [](const std::function<void(BmpFile&)>& change) {
    BmpFile f = Small(8, {{1, 2}});
    change(f);
    return f.Build();
  };
  // Takes its own copy, so the good file stays whole for the next case. The size must be below the
  // file's, since resize would otherwise add zero bytes.
  const auto cut = [](Bytes file, std::size_t size) {
    file.resize(size);
    return file;
  };
  // Changes the depth and compression but keeps the 8-bit table and pixels, which is enough
  // because these files are to be refused for their headers.
  const auto depth = [&](unsigned bitCount, std::uint32_t compression) {
    return with([=](BmpFile& f) {
      f.BitCount = bitCount;
      f.Compression = compression;
      if (compression == BiBitfields) f.Masks = {0xF800, 0x07E0, 0x001F};
    });
  };
  Bytes notBm = good;
  notBm[1] = 'A';

  const struct {
    const char* Name;
    Bytes File;
    std::string Message;
  } cases[] = {
      {"13 bytes", cut(good, 13), ReadError},
      {"1 byte", cut(good, 1), ReadError},
      {"header size cut", cut(good, 16), ReadError},
      {"info header cut", cut(good, 14 + 30), ReadError},
      {"V5 header cut", cut(with([](BmpFile& f) { f.HeaderSize = 124; }), 14 + 100), ReadError},
      {"colour table cut", cut(good, 14 + 40 + 1000), ReadError},
      {"colour table of 0x12341234", with([](BmpFile& f) { f.ColoursUsed = 0x12341234; }), ReadError},
      {"colour table of 2^31", with([](BmpFile& f) { f.ColoursUsed = 0x80000000; }), ReadError},
      {"colour table of 2^32-1", with([](BmpFile& f) { f.ColoursUsed = 0xFFFFFFFF; }), ReadError},
      {"unused colour table past the end",
       with([](BmpFile& f) { f.BitCount = 24, f.Palette = {}, f.ColoursUsed = 1000; }), ReadError},
      {"masks cut", cut(depth(16, BiBitfields), 14 + 40 + 8), ReadError},
      {"no BM", notBm, NotValid},
      {"0 planes", with([](BmpFile& f) { f.Planes = 0; }), NotValid},
      {"2 planes", with([](BmpFile& f) { f.Planes = 2; }), NotValid},
      {"header size 0", with([](BmpFile& f) { f.HeaderSize = 0; }), NotValid},
      {"header size 16", with([](BmpFile& f) { f.HeaderSize = 16; }), NotValid},
      {"header size 39", with([](BmpFile& f) { f.HeaderSize = 39; }), NotValid},
      {"width 0", with([](BmpFile& f) { f.Width = 0; }), NotValid},
      {"width -2", with([](BmpFile& f) { f.Width = -2; }), NotValid},
      {"height 0", with([](BmpFile& f) { f.Height = 0; }), NotValid},
      {"core width 0", with([](BmpFile& f) { f.HeaderSize = 12, f.Width = 0; }), NotValid},
      {"0 bits", depth(0, BiRgb), NotValid},
      {"2 bits", depth(2, BiRgb), NotValid},
      {"64 bits", depth(64, BiRgb), NotValid},
      {"30000 bits", depth(30000, BiRgb), NotValid},
      {"RLE8 at 4 bits", depth(4, BiRle8), NotValid},
      {"RLE4 at 8 bits", depth(8, BiRle4), NotValid},
      {"RLE8 at 24 bits", depth(24, BiRle8), NotValid},
      {"bit fields at 8 bits", depth(8, BiBitfields), NotValid},
      {"bit fields at 24 bits", depth(24, BiBitfields), NotValid},
      {"JPEG", depth(24, 4), NotValid},
      {"PNG", depth(24, 5), NotValid},
      {"alpha bit fields", depth(32, 6), NotValid},
      {"compression 2^32-1", depth(32, 0xFFFFFFFF), NotValid},
      // Row bytes times rows must stay below 2^31.
      {"3000000 x 2000000 x 24", with([](BmpFile& f) { f.BitCount = 24, f.Width = 3000000, f.Height = 2000000; }), NotValid},
      {"2^31 x 2^31", with([](BmpFile& f) { f.Width = INT32_MIN, f.Height = INT32_MIN; }), NotValid},
      {"(2^31-1) x 2^31", with([](BmpFile& f) { f.Width = INT32_MAX, f.Height = INT32_MIN; }), NotValid},
      {"1 x 2^29 at 32 bits: exactly 2^31", with([](BmpFile& f) { f.BitCount = 32, f.Width = 1, f.Height = 1 << 29; }), NotValid},
      {"(2^31-1) x 8 at 1 bit", with([](BmpFile& f) { f.BitCount = 1, f.Width = INT32_MAX, f.Height = 8; }), NotValid},
      {"(2^31-1) x 1 at 32 bits", with([](BmpFile& f) { f.BitCount = 32, f.Width = INT32_MAX, f.Height = 1; }), NotValid},
  };
  // EXPECT and not ASSERT, so that one failing case does not hide those after it.
  for (const auto& c : cases) EXPECT_EQ(Outcome(c.File), c.Message) << c.Name;
}

// Headers that claim huge pictures in small files: each decodes quickly as
// far as its data go, since work follows the file, not the claimed size
// (ctest's TIMEOUT bounds the time).
TEST(BmpDecoder, HugeClaimsInSmallFilesDecodeQuickly) {
  // Just below the size limit: nothing there, so all black.
  BmpFile tall = Small(32, {{0x123456}});
  // One pixel at 32 bits is 4 bytes a row, so the claim is 4 * (2^29 - 1) = 2^31 - 4 bytes. The
  // only row stored is the bottom one, far below the corner that is kept.
  tall.Height = (1 << 29) - 1;
  const LoadedPicture tallPicture = DecodeCorner(PictureKind::Bitmap, tall.Build());
  EXPECT_EQ(tallPicture.FullHeight, (1 << 29) - 1);
  EXPECT_EQ(PixelsOf(tallPicture), Grid(PictureSide, std::vector<std::uint32_t>(1, 0)));

  // 1 bit, 60000 x 60000, top-down, with the first row alone present.
  BmpFile wide = Small(1, {std::vector<std::uint32_t>(60000, 1)});
  // A single row needs no repacking when the order is turned. Each row takes 7500 bytes, so the
  // claim is 450,000,000 bytes, within the limit.
  wide.Height = -60000;
  const LoadedPicture widePicture = DecodeCorner(PictureKind::Bitmap, wide.Build());
  EXPECT_EQ(widePicture.FullWidth, 60000);
  EXPECT_EQ(widePicture.FullHeight, 60000);
  // The rows the file does not reach are index 0, so they show the colour of entry 0 and not
  // black, unlike the 32-bit picture above.
  Grid wideExpected(PictureSide, std::vector<std::uint32_t>(PictureSide, TestColour(0)));
  wideExpected[0].assign(PictureSide, TestColour(1));
  EXPECT_EQ(PixelsOf(widePicture), wideExpected);

  // RLE at 40000 x 40000 (within the size limit even at 8 bits), bottom-up, so the kept rows come last: long
  // jumps out of the picture, a flood of ends of line, one pixel in the top
  // row, then deltas far past the last row.
  for (unsigned bitCount : {8u, 4u}) {
    Bytes stream = {1, 0x33};
    // The x position goes to 1 + 50000 * 255, far past the width. The first end of line below must
    // bring it back to 0.
    for (int i = 0; i < 50000; ++i) stream.insert(stream.end(), {0, 2, 255, 0});
    // 39999 line ends lead from the bottom row, number 0, to the top row, number 39999. One more
    // or one fewer would put the next pixel outside the top row.
    for (int i = 0; i < 39999; ++i) stream.insert(stream.end(), {0, 0});
    stream.insert(stream.end(), {1, 0x33});
    for (int i = 0; i < 50000; ++i) stream.insert(stream.end(), {0, 2, 255, 255});
    const LoadedPicture picture =
        DecodeCorner(PictureKind::Bitmap, RleFile({"", bitCount, 40000, 40000, stream, {}}).Build());
    Grid expected(PictureSide, std::vector<std::uint32_t>(PictureSide, TestColour(0)));
    // A run of one pixel at 4 bits uses only the high half of its byte, so 0x33 gives index 3
    // there.
    expected[0][0] = TestColour(bitCount == 8 ? 0x33 : 0x3);
    EXPECT_EQ(PixelsOf(picture), expected) << bitCount << " bits";
  }
}

// Every prefix of a few valid files, and every byte of them changed, gives a
// picture or one of our errors; nothing else escapes, nothing is read or
// written out of bounds (the sanitizer build watches that).
TEST(BmpDecoder, CutAndDamagedFilesGiveAPictureOrAnError) {
  std::vector<Bytes> seeds;
  seeds.push_back(Small(8, {{1, 2, 3}, {4, 5, 6}}).Build());
  BmpFile core = Small(4, {{1, 2, 3}, {4, 5, 6}});
  core.HeaderSize = 12;
  seeds.push_back(core.Build());
  BmpFile masks = Small(16, {{0x1234, 0xFFFF}, {0, 0x8001}});
  masks.Compression = BiBitfields;
  masks.Masks = {0xF800, 0x07E0, 0x001F};
  seeds.push_back(masks.Build());
  // Goes on from the file above: the size and masks stay, while the longer header now holds the
  // masks itself, and the pixels are packed anew for 32 bits.
  masks.HeaderSize = 124;
  masks.BitCount = 32;
  masks.Pixels = PackRows(32, {{1, 2}, {3, 4}});
  seeds.push_back(masks.Build());
  BmpFile topDown = Small(24, {{1, 2, 3}, {4, 5, 6}});
  // The rows are left in bottom-up order, which does not matter here, as only the form of the
  // result is checked and not its colours.
  topDown.Height = -2;
  seeds.push_back(topDown.Build());
  seeds.push_back(RleFile({"", 8, 5, 3, {2, 1, 0, 3, 4, 5, 6, 0, 0, 0, 2, 1, 1, 3, 7, 0, 1}, {}}).Build());
  seeds.push_back(RleFile({"", 4, 5, 3, {3, 0x12, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 2, 1, 1, 0, 1}, {}}).Build());

  int pictures = 0, errors = 0;
  // The lambda returns nothing because the ASSERT macros need a void function. A failed one leaves
  // just this call, before the picture is counted.
  const auto decode = [&](const Bytes& file) {
    try {
      const LoadedPicture p = DecodeCorner(PictureKind::Bitmap, file);
      ASSERT_LE(p.Width, std::min(p.FullWidth, PictureSide));
      ASSERT_LE(p.Height, std::min(p.FullHeight, PictureSide));
      ASSERT_EQ(p.Pixels.size(), static_cast<std::size_t>(p.Width) * p.Height);
      // Pixels are 0x00RRGGBB, so nothing from an alpha or unused byte may be left in the top one.
      for (std::uint32_t pixel : p.Pixels) ASSERT_EQ(pixel >> 24, 0u);
      ++pictures;
    } catch (const Exception&) {
      ++errors;
    }
  };
  for (const Bytes& seed : seeds) {
    // Runs from the empty file to the whole seed. Each prefix is a vector of its own and not a
    // shorter view of the seed, so a read past the cut leaves the allocation, where a sanitizer
    // can see it.
    for (std::size_t size = 0; size <= seed.size(); ++size)
      decode(Bytes(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(size)));
    for (std::size_t at = 0; at < seed.size(); ++at)
      for (std::uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        // Copied from the seed each time, so that only one byte differs from a valid file.
        Bytes damaged = seed;
        damaged[at] = value;
        decode(damaged);
        // Flips all the bits of the byte, which surely changes it; a fixed value from the list may
        // happen to equal what was there.
        damaged[at] = static_cast<std::uint8_t>(seed[at] ^ 0xFF);
        decode(damaged);
      }
  }
  // Guards the test itself: if all files were refused, or all were decoded, the loops above would
  // have shown little.
  EXPECT_GT(pictures, 0);
  EXPECT_GT(errors, 0);
}

// --------------------------------------------------------------- progress

TEST(BmpDecoder, ReportsProgressAndStopsWhenCancelled) {
  Bytes stream;
  // Each line is a run of two pixels and an end of line, so the stream has 280,000 bytes for a
  // picture only two pixels wide. The other file is a short one without compression.
  for (int row = 0; row < 70000; ++row) stream.insert(stream.end(), {2, 1, 0, 0});
  const Bytes files[] = {
      Small(8, Grid(200, std::vector<std::uint32_t>(3, 1))).Build(),
      RleFile({"", 8, 2, 70000, stream, {}}).Build(),
  };
  for (const Bytes& file : files) {
    std::vector<std::pair<long long, long long>> calls;
    DecodeCorner(PictureKind::Bitmap, file, [&](long long done, long long total) {
      calls.emplace_back(done, total);
      return true;
    });
    // Stops here if there are fewer than two calls: the loop below would compare nothing, and the
    // cancelling part needs a second call to answer.
    ASSERT_GE(calls.size(), 2u);
    for (std::size_t i = 1; i < calls.size(); ++i) {
      // The amount done may stand still but not go back, the total stays as first given, and the
      // last call reports the two as equal.
      EXPECT_GE(calls[i].first, calls[i - 1].first);
      EXPECT_EQ(calls[i].second, calls[0].second);
    }
    EXPECT_EQ(calls.back().first, calls.back().second);

    int called = 0;
    // The callback answers true the first time and false the second. The count of 2 afterwards
    // shows that it is not called again once it has said stop.
    EXPECT_THROW(DecodeCorner(PictureKind::Bitmap, file, [&](long long, long long) { return ++called < 2; }), EAbort);
    EXPECT_EQ(called, 2);
  }
}

}  // namespace
