// Bitmap and PNG rows handed to a sink: every row of the region asked for,
// top row first, with the pixels the file was made from. (JPEG's are checked
// against libjpeg in test_jpeg_decoder.)
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BlockMeans.h"
#include "BmpBuilder.h"
#include "Exceptions.h"
#include "FittedPicture.h"
#include "PictureFile.h"
#include "PngBuilder.h"
#include "RowRecorder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Rgb(int x, int y) {
  return static_cast<std::uint32_t>((x * 7 + y) & 0xFF) << 16 | static_cast<std::uint32_t>((y * 3) & 0xFF) << 8 |
         static_cast<std::uint32_t>((x ^ y) & 0xFF);
}

std::uint8_t Index(int x, int y) { return static_cast<std::uint8_t>(x / 3 + y * 5); }
std::uint32_t PaletteEntry(int i) { return static_cast<std::uint32_t>(i) * 0x010203u & 0xFFFFFF; }

Bytes Bmp24(int width, int height, bool topDown) {
  BmpFile file{.Width = width, .Height = topDown ? -height : height};
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  file.Pixels.resize(static_cast<std::size_t>(rowBytes) * height);
  for (int row = 0; row < height; ++row) {
    const int y = topDown ? row : height - 1 - row;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = Rgb(x, y);
      std::uint8_t* p = file.Pixels.data() + static_cast<std::size_t>(row) * rowBytes + 3 * x;
      p[0] = c & 0xFF, p[1] = c >> 8 & 0xFF, p[2] = c >> 16 & 0xFF;
    }
  }
  return file.Build();
}

// Palette indices packed 1 or 4 to a pixel, bottom row first: a region's
// left column may lie inside a byte.
Bytes BmpPacked(int width, int height, int bits) {
  BmpFile file{.Width = width, .Height = height, .BitCount = static_cast<std::uint32_t>(bits)};
  for (int i = 0; i < 1 << bits; ++i) file.Palette.push_back(PaletteEntry(i));
  const int rowBytes = (width * bits + 31) / 32 * 4;
  file.Pixels.resize(static_cast<std::size_t>(rowBytes) * height);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      const int bit = x * bits, index = Index(x, height - 1 - row) % (1 << bits);
      file.Pixels[static_cast<std::size_t>(row) * rowBytes + bit / 8] |= static_cast<std::uint8_t>(index << (8 - bits - bit % 8));
    }
  return file.Build();
}

// Every pixel an encoded run of one, bottom row first.
Bytes BmpRle8(int width, int height) {
  BmpFile file{.Width = width, .Height = height, .BitCount = 8, .Compression = 1};
  for (int i = 0; i < 256; ++i) file.Palette.push_back(PaletteEntry(i));
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) file.Pixels.insert(file.Pixels.end(), {1, Index(x, y)});
    file.Pixels.insert(file.Pixels.end(), {0, 0});
  }
  file.Pixels.insert(file.Pixels.end(), {0, 1});
  return file.Build();
}

Bytes Png(int width, int height, bool interlaced) {
  PngPicture picture{.Width = width, .Height = height, .Interlaced = interlaced};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = Rgb(x, y);
      picture.Samples.insert(picture.Samples.end(), {static_cast<std::uint16_t>(c >> 16),
                                                     static_cast<std::uint16_t>(c >> 8 & 0xFF),
                                                     static_cast<std::uint16_t>(c & 0xFF)});
    }
  return picture.Encode();
}

TEST(RowSink, EveryRowOfTheRegionAskedForComesTopFirst) {
  constexpr int W = 700, H = 600;  // wider and taller than the window keeps
  const struct {
    const char* Name;
    PictureKind Kind;
    Bytes File;
    PixelAt Expected;
  } cases[] = {
      {"bmp 24-bit bottom-up", PictureKind::Bitmap, Bmp24(W, H, false), Rgb},
      {"bmp 24-bit top-down", PictureKind::Bitmap, Bmp24(W, H, true), Rgb},
      {"bmp 1-bit", PictureKind::Bitmap, BmpPacked(W, H, 1), [](int x, int y) { return PaletteEntry(Index(x, y) % 2); }},
      {"bmp 4-bit", PictureKind::Bitmap, BmpPacked(W, H, 4), [](int x, int y) { return PaletteEntry(Index(x, y) % 16); }},
      {"bmp RLE8", PictureKind::Bitmap, BmpRle8(W, H), [](int x, int y) { return PaletteEntry(Index(x, y)); }},
      {"png", PictureKind::Png, Png(W, H, false), Rgb},
      {"png interlaced", PictureKind::Png, Png(W, H, true), Rgb},
  };
  // Width x height at left, top: at the picture's corner, inside it, at the
  // last place it fits, running over its edges, and beyond them.
  const RowRegion regions[] = {WholePicture,        {37, 23},          {37, 23, 331, 289}, {37, 23, W - 37, H - 23},
                               {W, 1},              {1, H},            {1, 1, W - 1, H - 1}, {W, 1, 0, H - 1},
                               {100, 100, 650, 550}, {10, 10, W, H},   {W, H, 3, 5}};
  for (const auto& c : cases)
    for (const RowRegion asked : regions) {
      SCOPED_TRACE(std::string(c.Name) + ", asking " + std::to_string(asked.Width) + "x" + std::to_string(asked.Height) +
                   " at " + std::to_string(asked.Left) + ", " + std::to_string(asked.Top));
      RowRecorder sink(asked);
      DecodePicture(c.Kind, MemorySource(c.File), sink);
      EXPECT_TRUE(HandedTheRegion(sink, W, H, c.Expected));
    }
}

TEST(RowSink, AFitViewShowsTheMeanOfEachBlock) {
  // Width x height and the block they take to fit 513 x 513: a picture that
  // fits, and blocks of 2, 3 and 8 along either side, with partial blocks at
  // the right and bottom edges.
  const struct {
    int Width, Height, Block;
  } sizes[] = {{513, 7, 1}, {1026, 9, 2}, {11, 1027, 3}, {1027, 5, 3}, {4097, 13, 8}};
  for (const auto size : sizes) {
    const int w = size.Width, h = size.Height;
    const struct {
      const char* Name;
      PictureKind Kind;
      Bytes File;
      PixelAt Pixel;
    } cases[] = {
        {"bmp 24-bit bottom-up", PictureKind::Bitmap, Bmp24(w, h, false), Rgb},
        {"bmp 4-bit", PictureKind::Bitmap, BmpPacked(w, h, 4), [](int x, int y) { return PaletteEntry(Index(x, y) % 16); }},
        {"bmp RLE8", PictureKind::Bitmap, BmpRle8(w, h), [](int x, int y) { return PaletteEntry(Index(x, y)); }},
        {"png", PictureKind::Png, Png(w, h, false), Rgb},
        {"png interlaced", PictureKind::Png, Png(w, h, true), Rgb},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(w) + "x" + std::to_string(h));
      ASSERT_EQ(FitBlock(w, h, 513), size.Block);
      FittedPicture sink(513);
      DecodePicture(c.Kind, MemorySource(c.File), sink);
      const LoadedPicture shown = sink.Take();
      EXPECT_EQ(shown.FullWidth, w);
      EXPECT_EQ(shown.FullHeight, h);
      EXPECT_TRUE(ShowsBlockMeans(shown, w, h, size.Block, c.Pixel));
    }
  }
}

TEST(RowSink, AFitBlockRoundsHalvesUp) {
  // Two pixels to a block: 1 and 2 average to 1.5, shown as 2; 0 and 1 to 0.5, shown as 1.
  PngPicture picture{.Width = 1026, .Height = 1};
  for (int x = 0; x < picture.Width; ++x)
    picture.Samples.insert(picture.Samples.end(), {static_cast<std::uint16_t>(1 + x % 2),
                                                   static_cast<std::uint16_t>(x % 2), 0});
  FittedPicture sink(513);
  DecodePicture(PictureKind::Png, MemorySource(picture.Encode()), sink);
  const LoadedPicture shown = sink.Take();
  ASSERT_EQ(shown.Width, 513);
  for (const std::uint32_t pixel : shown.Pixels) EXPECT_EQ(pixel, 0x020100u);
}

TEST(RowSink, AFitBlockOfManyBrightPixelsKeepsItsChannelsApart) {
  // One shown pixel for 9000 x 3 white ones: a block row's sums beyond
  // what a channel's share of a word can hold.
  FittedPicture sink(1);
  const std::vector<std::uint32_t> white(9000, 0xFFFFFF);
  const RowRegion region = sink.Begin(9000, 3);
  ASSERT_EQ(region.Width, 9000);
  for (int y = 0; y < 3; ++y) sink.Row(y, white.data());
  const LoadedPicture shown = sink.Take();
  ASSERT_EQ(shown.Pixels.size(), 1u);
  EXPECT_EQ(shown.Pixels[0], 0xFFFFFFu);
}

TEST(RowSink, AWholeRegionThatMustBeHeldIsCapped) {
  // Claims whose whole region would take over 240 MiB of words; the window's
  // corner of the same file is no trouble.
  BmpFile rle{.Width = 20000, .Height = 20000, .BitCount = 8, .Compression = 1, .ColoursUsed = 1, .Palette = {0xFF0000},
              .Pixels = {4, 0, 0, 1}};
  const Bytes pixelData(16, 0);
  const Bytes png = PngFile({PngHeader(16384, 16384, 1, 0, true), PngChunk("IDAT", Deflate(pixelData)),
                             PngChunk("IEND", {})});
  const struct {
    const char* Name;
    PictureKind Kind;
    Bytes File;
    std::string Message;
  } cases[] = {
      {"bmp RLE8", PictureKind::Bitmap, rle.Build(), EInvalidGraphic().message()},
      {"png interlaced", PictureKind::Png, png, "PNG error: image too large to decode whole"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    RowRecorder whole(WholePicture);
    try {
      DecodePicture(c.Kind, MemorySource(c.File), whole);
      ADD_FAILURE() << "decoded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.message(), c.Message);
    }
    EXPECT_EQ(whole.Rows, 0);
    RowRecorder corner({513, 513});
    try {
      DecodePicture(c.Kind, MemorySource(c.File), corner);
    } catch (const Exception& e) {
      EXPECT_NE(e.message(), c.Message);  // the data's own fault, if any
    }
  }
}

}  // namespace
