// Pictures made grey as a grey panel shows them, and the decoders telling
// which files store a grey picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "BmpBuilder.h"
#include "ByteSource.h"
#include "GreyPicture.h"
#include "JpegBuilder.h"
#include "PictureFile.h"
#include "PngBuilder.h"
#include "RowRecorder.h"

namespace {

std::uint32_t Rgb(unsigned r, unsigned g, unsigned b) { return r << 16 | g << 8 | b; }

TEST(GreyValue, WeighsTheChannelsByLumaOrByTheirLight) {
  struct Case {
    std::uint32_t Pixel;
    int Luma, Linear;
  };
  // The luma of the pure colours adds up to 255 (76 + 150 + 29), but their linear greys do not,
  // because light is summed before it is encoded. Red 1 gives about 0.21 in linear light, which
  // rounds to 0.
  const Case cases[] = {
      {Rgb(255, 0, 0), 76, 127},   {Rgb(0, 255, 0), 150, 220},  {Rgb(0, 0, 255), 29, 76},
      {Rgb(255, 255, 0), 226, 247}, {Rgb(10, 200, 30), 124, 172}, {Rgb(128, 64, 32), 79, 82},
      {Rgb(1, 0, 0), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GreyValue(c.Pixel, Greying::Luma), c.Luma) << std::hex << c.Pixel;
    EXPECT_EQ(GreyValue(c.Pixel, Greying::Linear), c.Linear) << std::hex << c.Pixel;
  }
}

// The light turned back by the sRGB encoding itself, not by the search
// between halfway values the code uses.
int EncodedLuminance(unsigned r, unsigned g, unsigned b) {
  const auto light = [](unsigned v) {
    const double u = v / 255.0;
    return u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4);
  };
  // The weights add up to 1, so equal channels keep their light. Pure red has light 0.2126, which
  // encodes to about 0.498 and gives 127, as in the table above.
  const double y = 0.2126 * light(r) + 0.7152 * light(g) + 0.0722 * light(b);
  const double encoded = y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1 / 2.4) - 0.055;
  return static_cast<int>(std::floor(255 * encoded + 0.5));
}

TEST(GreyValue, LuminanceIsTheEncodedLightRoundedHalfUp) {
  // The steps 15, 17 and 51 all divide 255, so each channel reaches both 0 and 255; together they
  // make 18 * 16 * 6 = 1728 colours.
  for (unsigned r = 0; r < 256; r += 15)
    for (unsigned g = 0; g < 256; g += 17)
      for (unsigned b = 0; b < 256; b += 51) {
        EXPECT_EQ(GreyValue(Rgb(r, g, b), Greying::Linear), EncodedLuminance(r, g, b)) << r << ' ' << g << ' ' << b;
      }
}

TEST(GreyValue, AGreyPixelKeepsItsValueEitherWay) {
  for (unsigned v = 0; v < 256; ++v) {
    EXPECT_EQ(GreyValue(v * 0x010101u, Greying::Luma), v);
    EXPECT_EQ(GreyValue(v * 0x010101u, Greying::Linear), v);
  }
}

// What a decoder told the sink besides the rows.
struct GreyRecorder final : RowSink {
  void StoredGrey() override { Grey = true; }
  // Must run before the first Row, which copies as many pixels as the Width kept here.
  RowRegion Begin(int width, int) override {
    Width = width;
    return WholePicture;
  }
  // The row number is ignored and rows are appended as they arrive, so Pixels is in picture order
  // only if the rows come from the top down.
  void Row(int, const std::uint32_t* pixels) override { Pixels.insert(Pixels.end(), pixels, pixels + Width); }
  bool Grey = false;
  int Width = 0;
  std::vector<std::uint32_t> Pixels;
};

std::vector<std::uint8_t> Jpeg(int components) {
  // The samples climb by 20 and wrap past 255; their values do not matter, as the test compares
  // only the grey flag.
  return EncodeJpeg({.Width = 8, .Height = 8, .Components = components}, [](int, std::span<std::uint8_t> row) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 20);
  });
}

std::vector<std::uint8_t> Bmp8(std::vector<std::uint32_t> palette) {
  // Callers must pass two colours, to match ColoursUsed and the indices 0 and 1. Four one-byte
  // pixels fill a bitmap row to its 4-byte boundary without padding.
  BmpFile file{.Width = 4, .Height = 1, .BitCount = 8, .ColoursUsed = 2};
  file.Palette = std::move(palette);
  file.Pixels = {0, 1, 1, 0};
  return file.Build();
}

TEST(StoredGrey, DecodersTellWhichFilesHoldAGreyPicture) {
  struct Case {
    const char* Name;
    PictureKind Kind;
    std::vector<std::uint8_t> Bytes;
    bool Grey;
  };
  // What counts is how the file stores colour, not how its pixels look: RGB with equal channels is
  // not grey, and one coloured palette entry is enough to refuse even when the only pixel uses the
  // grey entry.
  const Case cases[] = {
      {"grey PNG", PictureKind::Png, PngPicture{.ColourType = 0, .Samples = {7}}.Encode(), true},
      {"grey and alpha PNG", PictureKind::Png, PngPicture{.ColourType = 4, .Samples = {7, 255}}.Encode(), true},
      {"palette of greys", PictureKind::Png,
       PngPicture{.ColourType = 3, .Palette = {0x000000, 0x808080}, .Samples = {1}}.Encode(), true},
      {"palette with a colour", PictureKind::Png,
       PngPicture{.ColourType = 3, .Palette = {0x808080, 0x808081}, .Samples = {0}}.Encode(), false},
      {"RGB PNG of a grey pixel", PictureKind::Png, PngPicture{.ColourType = 2, .Samples = {7, 7, 7}}.Encode(),
       false},
      {"one-component JPEG", PictureKind::Jpeg, Jpeg(1), true},
      {"colour JPEG", PictureKind::Jpeg, Jpeg(3), false},
      {"bitmap with a table of greys", PictureKind::Bitmap, Bmp8({0x101010, 0xF0F0F0}), true},
      {"bitmap with a coloured table", PictureKind::Bitmap, Bmp8({0x101010, 0xF0F0F1}), false},
  };
  for (const Case& c : cases) {
    // A new recorder for each file, because Grey is set but never cleared.
    GreyRecorder sink;
    DecodePicture(c.Kind, MemorySource(c.Bytes), sink);
    EXPECT_EQ(sink.Grey, c.Grey) << c.Name;
  }
}

TEST(GreyingSink, HandsOnGreyRowsAndSaysThePictureIsGrey) {
  const std::vector<std::uint8_t> bytes =
      PngPicture{.Width = 3, .Height = 2, .Samples = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 128, 64, 32, 1, 0, 0}}
          .Encode();
  GreyRecorder grey;
  GreyingSink sink(grey, Greying::Luma);
  DecodePicture(PictureKind::Png, MemorySource(bytes), sink);
  // The file holds three samples per pixel with unequal channels, so the flag comes from the
  // GreyingSink and not from the way the picture is stored.
  EXPECT_TRUE(grey.Grey);
  // The expected words repeat the luma column of the first test; the last pixel, red 1, rounds
  // down to black.
  EXPECT_EQ(grey.Pixels, (std::vector<std::uint32_t>{76 * 0x010101u, 150 * 0x010101u, 29 * 0x010101u,
                                                      9 * 0x010101u, 79 * 0x010101u, 0}));
}

}  // namespace
