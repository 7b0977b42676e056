// Writes the hand-made seed files of the fuzz corpora: tiny, valid pictures,
// one for each way of storing pixels the decoders know, so that the fuzzer
// starts from every path rather than having to find the headers first.
//
//   make_fuzz_seeds <corpus dir>   writes <dir>/bmp/*.bmp and <dir>/jpeg/*.jpg
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}

struct Bmp {
  std::uint32_t HeaderSize = 40;
  std::int32_t Width = 1;
  std::int32_t Height = 1;
  std::uint32_t BitCount = 24;
  std::uint32_t Compression = 0;
  std::uint32_t ColoursUsed = 0;
  std::vector<std::uint32_t> Masks{};    // in the header from 52 bytes on, after it otherwise
  std::vector<std::uint32_t> Palette{};  // 0xRRGGBB
  Bytes Gap{};                           // between the colour table and the pixels
  Bytes Pixels{};

  Bytes Build() const {
    Bytes header;
    Put32(header, HeaderSize);
    if (HeaderSize == 12) {
      Put16(header, static_cast<std::uint32_t>(Width));
      Put16(header, static_cast<std::uint32_t>(Height));
      Put16(header, 1);
      Put16(header, BitCount);
    } else {
      Put32(header, static_cast<std::uint32_t>(Width));
      Put32(header, static_cast<std::uint32_t>(Height));
      Put16(header, 1);
      Put16(header, BitCount);
      Put32(header, Compression);
      Put32(header, static_cast<std::uint32_t>(Pixels.size()));
      Put32(header, 2835);
      Put32(header, 2835);
      Put32(header, ColoursUsed);
      Put32(header, 0);
      if (HeaderSize >= 52)
        for (std::uint32_t mask : Masks) Put32(header, mask);
      header.resize(HeaderSize, 0);
      if (HeaderSize < 52)
        for (std::uint32_t mask : Masks) Put32(header, mask);
    }
    for (std::uint32_t colour : Palette) {
      header.push_back(static_cast<std::uint8_t>(colour));
      header.push_back(static_cast<std::uint8_t>(colour >> 8));
      header.push_back(static_cast<std::uint8_t>(colour >> 16));
      if (HeaderSize != 12) header.push_back(0);
    }
    header.insert(header.end(), Gap.begin(), Gap.end());
    Bytes file = {'B', 'M'};
    Put32(file, static_cast<std::uint32_t>(14 + header.size() + Pixels.size()));
    Put32(file, 0);
    Put32(file, static_cast<std::uint32_t>(14 + header.size()));
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), Pixels.begin(), Pixels.end());
    return file;
  }
};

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

// --- JPEG, through libjpeg's compressor

struct Jpeg {
  int Width;
  int Height;
  int Components = 3;  // 1 grey, 3 YCbCr, 4 YCCK
  int H = 2, V = 2;    // sampling of the first component
  bool Progressive = false;
  bool Arithmetic = false;
  int RestartRows = 0;
};

Bytes Encode(const Jpeg& s) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(s.Width);
  cinfo.image_height = static_cast<JDIMENSION>(s.Height);
  cinfo.input_components = s.Components;
  cinfo.in_color_space = s.Components == 1 ? JCS_GRAYSCALE : s.Components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  if (s.Components == 4) jpeg_set_colorspace(&cinfo, JCS_YCCK);
  jpeg_set_quality(&cinfo, 60, TRUE);
  cinfo.comp_info[0].h_samp_factor = s.H;
  cinfo.comp_info[0].v_samp_factor = s.V;
  cinfo.arith_code = s.Arithmetic ? TRUE : FALSE;
  cinfo.restart_in_rows = s.RestartRows;
  if (s.Progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(s.Width) * s.Components);
  for (int y = 0; y < s.Height; ++y) {
    for (int x = 0; x < s.Width; ++x)
      for (int c = 0; c < s.Components; ++c)
        row[static_cast<std::size_t>(x) * s.Components + c] = static_cast<JSAMPLE>((x * 37 + y * 11) * (c + 1) ^ (x * y));
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes file(buffer, buffer + size);
  std::free(buffer);
  return file;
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
  std::filesystem::create_directories(jpeg);

  Bmp pal1{.Width = 10, .Height = 2, .BitCount = 1, .Palette = {0x102030, 0xF0E0D0},
           .Pixels = Rows({{0xA5, 0xC0}, {0x3C, 0x40}})};
  Write(bmp / "pal1.bmp", pal1.Build());

  Bmp core4{.HeaderSize = 12, .Width = 5, .Height = 2, .BitCount = 4, .Palette = Greys(16),
            .Pixels = Rows({{0x01, 0x23, 0x40}, {0xFE, 0xDC, 0xB0}})};
  Write(bmp / "core4.bmp", core4.Build());

  // Three colours used, and a gap before the pixels that bfOffBits skips.
  Bmp pal8{.Width = 3, .Height = -2, .BitCount = 8, .ColoursUsed = 3, .Palette = {0xFF0000, 0x00FF00, 0x0000FF},
           .Gap = {0xEE, 0xEE, 0xEE, 0xEE}, .Pixels = Rows({{0, 1, 2}, {2, 9, 0}})};
  Write(bmp / "pal8-topdown-gap.bmp", pal8.Build());

  // Encoded runs, an absolute run, a delta, end of line and end of picture.
  Bmp rle8{.Width = 6, .Height = 4, .BitCount = 8, .Compression = 1, .ColoursUsed = 64, .Palette = Greys(64),
           .Pixels = {3, 10, 0, 3, 20, 30, 40, 0, 0, 0, 0, 2, 2, 1, 2, 50, 0, 0, 6, 60, 0, 1}};
  Write(bmp / "rle8.bmp", rle8.Build());

  Bmp rle4{.Width = 7, .Height = 3, .BitCount = 4, .Compression = 2, .Palette = Greys(16),
           .Pixels = {4, 0x1F, 0, 5, 0x23, 0x45, 0x60, 0, 0, 0, 2, 1, 1, 3, 0x78, 0, 0, 0, 1}};
  Write(bmp / "rle4.bmp", rle4.Build());

  Bmp rgb16{.Width = 3, .Height = 2, .BitCount = 16, .Compression = 3, .Masks = {0xF800, 0x07E0, 0x001F},
            .Pixels = Rows({{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00}, {0xFF, 0xFF, 0x00, 0x00, 0x10, 0x84}})};
  Write(bmp / "rgb16-565.bmp", rgb16.Build());

  Bmp rgb24{.Width = 2, .Height = 2, .BitCount = 24, .Pixels = Rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}})};
  Write(bmp / "rgb24.bmp", rgb24.Build());

  // A V5 header with its masks inside, channels in the high bits.
  Bmp rgb32{.HeaderSize = 124, .Width = 2, .Height = 1, .BitCount = 32, .Compression = 3,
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
  return 0;
}
