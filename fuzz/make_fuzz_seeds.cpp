// Writes the hand-made seed files of the fuzz corpora: tiny, valid pictures,
// one for each way of storing pixels the decoders know, so that the fuzzer
// starts from every path rather than having to find the headers first.
//
//   make_fuzz_seeds <corpus dir>   writes <dir>/bmp/*.bmp, <dir>/jpeg/*.jpg and <dir>/png/*.png
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <span>
#include <vector>

#include "BmpBuilder.h"
#include "JpegBuilder.h"
#include "PngBuilder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::uint32_t> Greys(int count) {
  std::vector<std::uint32_t> palette;
  for (int i = 0; i < count; ++i) palette.push_back(static_cast<std::uint32_t>(i * 255 / (count - 1)) * 0x010101u);
  return palette;
}

// Row bytes as stored, padded to whole 32-bit words.
Bytes Rows(std::initializer_list<Bytes> rows) {
  Bytes out;
  for (const Bytes& row : rows) {
    out.insert(out.end(), row.begin(), row.end());
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  return out;
}

Bytes Encode(JpegSettings settings) {
  settings.Quality = 60;
  return EncodeJpeg(settings, [&settings](int y, std::span<std::uint8_t> row) {
    for (int x = 0; x < settings.Width; ++x)
      for (int c = 0; c < settings.Components; ++c)
        row[static_cast<std::size_t>(x) * settings.Components + c] =
            static_cast<std::uint8_t>((x * 37 + y * 11) * (c + 1) ^ (x * y));
  });
}

// Samples using every bit of the depth; a palette of `paletteSize` colours
// with a tRNS chunk, so that both chunks are there to be fuzzed.
Bytes EncodePng(int width, int height, int colourType, int depth, bool interlaced, int paletteSize = 0) {
  PngPicture p{.Width = width, .Height = height, .ColourType = colourType, .BitDepth = depth, .Interlaced = interlaced};
  const int samples = width * height * PngChannels(colourType);
  for (int i = 0; i < samples; ++i) p.Samples.push_back(static_cast<std::uint16_t>((i * 40503u) & ((1u << depth) - 1)));
  for (int i = 0; i < paletteSize; ++i) {
    p.Palette.push_back(static_cast<std::uint32_t>(i) * 0x3F1F07u & 0xFFFFFF);
    p.PaletteAlpha.push_back(static_cast<std::uint8_t>(255 - i));
  }
  return p.Encode();
}

void Write(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path bmp = std::filesystem::path(argv[1]) / "bmp";
  const std::filesystem::path jpeg = std::filesystem::path(argv[1]) / "jpeg";
  std::filesystem::create_directories(bmp);
  const std::filesystem::path png = std::filesystem::path(argv[1]) / "png";
  std::filesystem::create_directories(jpeg);
  std::filesystem::create_directories(png);

  BmpFile pal1{.Width = 10, .Height = 2, .BitCount = 1, .Palette = {0x102030, 0xF0E0D0},
               .Pixels = Rows({{0xA5, 0xC0}, {0x3C, 0x40}})};
  Write(bmp / "pal1.bmp", pal1.Build());

  BmpFile core4{.HeaderSize = 12, .Width = 5, .Height = 2, .BitCount = 4, .Palette = Greys(16),
                .Pixels = Rows({{0x01, 0x23, 0x40}, {0xFE, 0xDC, 0xB0}})};
  Write(bmp / "core4.bmp", core4.Build());

  // Three colours used, and a gap before the pixels that bfOffBits skips.
  BmpFile pal8{.Width = 3, .Height = -2, .BitCount = 8, .ColoursUsed = 3, .Palette = {0xFF0000, 0x00FF00, 0x0000FF},
               .Gap = {0xEE, 0xEE, 0xEE, 0xEE}, .Pixels = Rows({{0, 1, 2}, {2, 9, 0}})};
  Write(bmp / "pal8-topdown-gap.bmp", pal8.Build());

  // Encoded runs, an absolute run, a delta, end of line and end of picture.
  BmpFile rle8{.Width = 6, .Height = 4, .BitCount = 8, .Compression = 1, .ColoursUsed = 64, .Palette = Greys(64),
               .Pixels = {3, 10, 0, 3, 20, 30, 40, 0, 0, 0, 0, 2, 2, 1, 2, 50, 0, 0, 6, 60, 0, 1}};
  Write(bmp / "rle8.bmp", rle8.Build());

  BmpFile rle4{.Width = 7, .Height = 3, .BitCount = 4, .Compression = 2, .Palette = Greys(16),
               .Pixels = {4, 0x1F, 0, 5, 0x23, 0x45, 0x60, 0, 0, 0, 2, 1, 1, 3, 0x78, 0, 0, 0, 1}};
  Write(bmp / "rle4.bmp", rle4.Build());

  BmpFile rgb16{.Width = 3, .Height = 2, .BitCount = 16, .Compression = 3, .Masks = {0xF800, 0x07E0, 0x001F},
                .Pixels = Rows({{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00}, {0xFF, 0xFF, 0x00, 0x00, 0x10, 0x84}})};
  Write(bmp / "rgb16-565.bmp", rgb16.Build());

  BmpFile rgb24{.Width = 2, .Height = 2, .BitCount = 24, .Pixels = Rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}})};
  Write(bmp / "rgb24.bmp", rgb24.Build());

  // A V5 header with its masks inside, channels in the high bits.
  BmpFile rgb32{.HeaderSize = 124, .Width = 2, .Height = 1, .BitCount = 32, .Compression = 3,
                .Masks = {0xFF000000, 0x00FF0000, 0x0000FF00}, .Pixels = {0, 1, 2, 3, 4, 5, 6, 7}};
  Write(bmp / "rgb32-v5.bmp", rgb32.Build());

  Write(jpeg / "baseline-420.jpg", Encode({.Width = 17, .Height = 9}));
  Write(jpeg / "baseline-422-restarts.jpg", Encode({.Width = 20, .Height = 16, .H = 2, .V = 1, .RestartRows = 1}));
  Write(jpeg / "progressive-420.jpg", Encode({.Width = 18, .Height = 11, .Progressive = true}));
  Write(jpeg / "arithmetic-444.jpg", Encode({.Width = 9, .Height = 8, .H = 1, .V = 1, .Arithmetic = true}));
  Write(jpeg / "arithmetic-progressive.jpg",
        Encode({.Width = 12, .Height = 12, .Progressive = true, .Arithmetic = true}));
  Write(jpeg / "grey.jpg", Encode({.Width = 8, .Height = 10, .Components = 1, .H = 1, .V = 1}));
  Write(jpeg / "ycck.jpg", Encode({.Width = 10, .Height = 6, .Components = 4, .H = 1, .V = 1}));

  Write(png / "grey1.png", EncodePng(10, 3, 0, 1, false));
  Write(png / "grey16-interlaced.png", EncodePng(9, 9, 0, 16, true));
  Write(png / "palette4-trns.png", EncodePng(7, 5, 3, 4, false, 12));
  Write(png / "palette8-interlaced.png", EncodePng(11, 6, 3, 8, true, 256));
  Write(png / "rgb8-interlaced.png", EncodePng(5, 5, 2, 8, true));
  Write(png / "grey-alpha8.png", EncodePng(4, 3, 4, 8, false));
  Write(png / "rgba16.png", EncodePng(3, 4, 6, 16, false));
  // Taller than the kept rows, so that what ends the scan below them is
  // fuzzed too: restart markers, Huffman and arithmetic coded.
  Write(jpeg / "tall-restarts.jpg", Encode({.Width = 8, .Height = 560, .H = 1, .V = 1, .RestartRows = 1}));
  Write(jpeg / "tall-arithmetic-restarts.jpg",
        Encode({.Width = 8, .Height = 530, .Components = 1, .H = 1, .V = 1, .Arithmetic = true, .RestartRows = 2}));
  return 0;
}
