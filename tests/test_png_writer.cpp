#include <gtest/gtest.h>

#include <spng.h>
#include <zlib.h>
#ifdef CURVEQUANT_LIBPNG
#include <png.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "Exceptions.h"
#include "ParallelDeflate.h"
#include "PngWriter.h"
#include "ScratchFolder.h"
#include "WorkerPool.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;  // top row first

  PixelRows Rows() const { return {const_cast<std::uint32_t*>(Pixels.data()), Width, Width, Height}; }
};

Picture RandomPicture(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  Picture picture{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  for (auto& pixel : picture.Pixels) pixel = random() & 0xFFFFFF;
  return picture;
}

// Soft ramps: what a compressor can shrink.
Picture SmoothPicture(int width, int height) {
  Picture picture{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.Pixels.push_back(static_cast<std::uint32_t>((x & 255) << 16 | (y & 255) << 8 | ((x + y) & 255)));
  return picture;
}

// One random row of sixteen levels a channel, as a rounding gives, over and
// over: deflate codes the copies as matches, reaching back across pieces.
Picture RepeatedRowPicture(int width, int height, unsigned seed) {
  Picture row = RandomPicture(width, 1, seed);
  for (auto& pixel : row.Pixels) pixel = (pixel & 0x0F0F0F) << 4;
  Picture picture{width, height, {}};
  for (int y = 0; y < height; ++y) picture.Pixels.insert(picture.Pixels.end(), row.Pixels.begin(), row.Pixels.end());
  return picture;
}

std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& zlibStream) {
  z_stream stream{};
  EXPECT_EQ(inflateInit(&stream), Z_OK);
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[65536];
  stream.next_in = const_cast<std::uint8_t*>(zlibStream.data());
  stream.avail_in = static_cast<uInt>(zlibStream.size());
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
  }
  // Z_STREAM_END only once the Adler-32 trailer matched the bytes.
  EXPECT_EQ(result, Z_STREAM_END) << (stream.msg ? stream.msg : "");
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the stream";
  inflateEnd(&stream);
  return out;
}

// The file taken apart by hand: the signature, every chunk's CRC, the
// chunks in order (IHDR, IDAT..., IEND, nothing after), and the IDATs'
// zlib stream inflated with its Adler-32 checked. Gives each row's filter.
std::vector<int> RowFiltersOf(const std::vector<std::uint8_t>& png, int width, int height) {
  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(png.size() >= 8 && std::equal(signature.begin(), signature.end(), png.begin()));
  std::string types;
  std::vector<std::uint8_t> idat;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const auto word = [&](std::size_t i) {
      return std::uint32_t{png[i]} << 24 | std::uint32_t{png[i + 1]} << 16 | std::uint32_t{png[i + 2]} << 8 | png[i + 3];
    };
    const std::uint32_t length = word(at);
    if (length > png.size() - at - 12) break;
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    EXPECT_EQ(word(at + 8 + length), crc32(0, png.data() + at + 4, length + 4)) << type << " at " << at;
    if (type == "IDAT") idat.insert(idat.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                    png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    types += types.empty() || type != types.substr(types.size() - 4) ? type : "";
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size()) << "the chunks end where the file does";
  EXPECT_EQ(types, "IHDRIDATIEND");
  const std::vector<std::uint8_t> rows = Inflate(idat);
  const std::size_t stride = static_cast<std::size_t>(width) * 3 + 1;
  EXPECT_EQ(rows.size(), stride * static_cast<std::size_t>(height));
  std::vector<int> filters;
  for (std::size_t i = 0; i < rows.size(); i += stride) filters.push_back(rows[i]);
  return filters;
}

// Decoded by libspng to 8-bit RGB, back in 0x00RRGGBB words.
struct Decoded {
  spng_ihdr Header{};
  std::vector<std::uint32_t> Pixels;
};

std::vector<std::uint32_t> Words(const std::vector<std::uint8_t>& rgb) {
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    words.push_back(static_cast<std::uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
  return words;
}

Decoded DecodePng(const std::vector<std::uint8_t>& png) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), spng_ctx_free);
  Decoded decoded;
  std::size_t size = 0;
  EXPECT_EQ(spng_set_png_buffer(context.get(), png.data(), png.size()), 0);
  EXPECT_EQ(spng_get_ihdr(context.get(), &decoded.Header), 0);
  EXPECT_EQ(spng_decoded_image_size(context.get(), SPNG_FMT_RGB8, &size), 0);
  std::vector<std::uint8_t> rgb(size);
  EXPECT_EQ(spng_decode_image(context.get(), rgb.data(), rgb.size(), SPNG_FMT_RGB8, 0), 0);
  decoded.Pixels = Words(rgb);
  return decoded;
}

class PngWriterTest : public ScratchFolderTest {
protected:
  // Two workers whatever the machine, so that what is held back is the same
  // everywhere.
  WorkerPool Workers{2};

  void ExpectDecodesTo(const std::vector<std::uint8_t>& png, const Picture& picture) {
    const Decoded decoded = DecodePng(png);
    EXPECT_EQ(decoded.Header.width, static_cast<std::uint32_t>(picture.Width));
    EXPECT_EQ(decoded.Header.height, static_cast<std::uint32_t>(picture.Height));
    EXPECT_EQ(decoded.Header.bit_depth, 8);
    EXPECT_EQ(decoded.Header.color_type, SPNG_COLOR_TYPE_TRUECOLOR);
    EXPECT_EQ(decoded.Header.interlace_method, SPNG_INTERLACE_NONE);
    EXPECT_TRUE(decoded.Pixels == picture.Pixels);
    RowFiltersOf(png, picture.Width, picture.Height);
#ifdef CURVEQUANT_LIBPNG
    // A second decoder, as strict about checksums as libspng.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    EXPECT_TRUE(Words(rgb) == picture.Pixels) << "libpng";
#endif
  }
};

// The deflate pieces alone: any number of bytes, cut anywhere, comes back
// whole through an ordinary inflate with its Adler-32.
TEST_F(PngWriterTest, PiecesJoinIntoOneZlibStreamAtEveryCut) {
  constexpr std::size_t piece = ParallelDeflate::PieceSize;
  std::mt19937 random(11);
  std::vector<std::uint8_t> bytes(5 * piece + 77);
  for (std::size_t i = 0; i < bytes.size(); ++i)  // runs and noise: matches and literals
    bytes[i] = (i / 4096) % 3 ? static_cast<std::uint8_t>(i / 512) : static_cast<std::uint8_t>(random());
  const struct {
    std::size_t size, writeSize;
    int level;
  } cases[] = {{0, 1, 6},         {1, 1, 6},         {piece - 1, 1000, 1}, {piece, piece, 1},
               {piece + 1, 7, 9}, {2 * piece, 3, 0}, {bytes.size(), 100'000, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes at level " + std::to_string(c.level));
    std::vector<std::uint8_t> stream;
    ParallelDeflate deflate(Workers, c.level, [&](std::span<const std::uint8_t> out) {
      stream.insert(stream.end(), out.begin(), out.end());
    });
    for (std::size_t at = 0; at < c.size; at += c.writeSize)
      deflate.Write(std::span(bytes).subspan(at, std::min(c.writeSize, c.size - at)));
    deflate.Finish();
    EXPECT_TRUE(Inflate(stream) == std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.size)));
  }
}

// A one-pixel column has rows of 4 bytes: 65536 of them fill a piece of
// deflate exactly. A row of 100000 pixels spans two pieces.
TEST_F(PngWriterTest, EveryPixelReadsBackAtOddSizesAndAroundThePieces) {
  const Picture pictures[] = {RandomPicture(1, 1, 1),       RandomPicture(3, 2, 2),       RandomPicture(513, 513, 3),
                              RandomPicture(1, 300, 4),     RandomPicture(300, 1, 5),     SmoothPicture(1, 65535),
                              SmoothPicture(1, 65536),      SmoothPicture(1, 65537),      RandomPicture(1, 131072, 12),
                              RandomPicture(100000, 3, 13), SmoothPicture(2001, 777)};
  for (const Picture& picture : pictures) {
    SCOPED_TRACE(std::to_string(picture.Width) + " x " + std::to_string(picture.Height));
    const std::string path = PathOf("picture.png");
    WritePng(path, picture.Rows(), Workers);
    const std::vector<std::uint8_t> file = ReadBytes(path);
    ExpectDecodesTo(file, picture);
    EXPECT_EQ(EncodePng(picture.Rows(), Workers), file);
    EXPECT_EQ(Listing(), std::set<std::string>{"picture.png"});
  }
}

// Each piece is primed with the 32 KiB before it: a row repeated over a
// dozen pieces costs less than three times the row alone (pieces on their
// own would each cost the row again).
TEST_F(PngWriterTest, PiecesReachBackIntoTheOneBefore) {
  const Picture picture = RepeatedRowPicture(10000, 100, 14);  // 30001 bytes a row, 12 pieces
  const Picture once = RepeatedRowPicture(10000, 1, 14);
  const std::vector<std::uint8_t> png = EncodePng(picture.Rows(), Workers, 6);
  ExpectDecodesTo(png, picture);
  EXPECT_LT(png.size(), EncodePng(once.Rows(), Workers, 6).size() * 3);
}

// Rows of at most sixteen values a channel (what a rounding gives) go
// unfiltered; a row with one value more, or soft ramps, take a filter.
TEST_F(PngWriterTest, RowsOfFewLevelsGoUnfiltered) {
  const auto levels = [](int count) {
    Picture picture{600, 2, {}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 600; ++x) {
        const std::uint32_t v = static_cast<std::uint32_t>(x * count / 600 * 15);
        picture.Pixels.push_back(v << 16 | (v / 2) << 8 | 200);
      }
    return picture;
  };
  const struct {
    Picture picture;
    bool unfiltered;
  } cases[] = {{levels(16), true}, {levels(17), false}, {SmoothPicture(300, 2), false}};
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> png = EncodePng(c.picture.Rows(), Workers);
    ExpectDecodesTo(png, c.picture);
    for (const int filter : RowFiltersOf(png, c.picture.Width, c.picture.Height))
      EXPECT_EQ(filter == 0, c.unfiltered) << filter;
  }
}

TEST_F(PngWriterTest, RowsAreWrittenTopRowFirstWhateverTheStorageOrder) {
  const Picture picture = RandomPicture(5, 4, 6);
  // The same picture stored bottom-up, as work pictures are.
  std::vector<std::uint32_t> bottomUp;
  for (int y = picture.Height - 1; y >= 0; --y)
    bottomUp.insert(bottomUp.end(), picture.Pixels.begin() + y * picture.Width,
                    picture.Pixels.begin() + (y + 1) * picture.Width);
  const PixelRows rows{bottomUp.data() + (picture.Height - 1) * picture.Width, -picture.Width, picture.Width,
                        picture.Height};
  ExpectDecodesTo(EncodePng(rows, Workers), picture);
}

TEST_F(PngWriterTest, TheLevelChangesTheSizeNotThePixels) {
  const Picture picture = SmoothPicture(200, 150);
  const std::vector<std::uint8_t> stored = EncodePng(picture.Rows(), Workers, 0);
  const std::vector<std::uint8_t> smallest = EncodePng(picture.Rows(), Workers, 9);
  ExpectDecodesTo(stored, picture);
  ExpectDecodesTo(smallest, picture);
  EXPECT_GT(stored.size(), picture.Pixels.size() * 3);  // level 0 stores the rows as they are
  EXPECT_LT(smallest.size() * 10, stored.size());
}

TEST_F(PngWriterTest, RowsReachTheFileAsTheyAreWritten) {
  const Picture picture = RandomPicture(2048, 1024, 7);
  const std::string path = PathOf("streamed.png");
  AtomicFile file(path);
  PngRowWriter writer(file, picture.Width, picture.Height, Workers, 1);
  for (int y = 0; y < picture.Height / 2; ++y) writer.WriteRow(picture.Rows().Row(y));
  // Noise does not compress: half the rows are over 3 MB, and all but a
  // few pieces per worker (1.25 MB with two) must already be in the file
  // rather than held back in memory.
  struct stat info {};
  ASSERT_EQ(::fstat(file.Descriptor(), &info), 0);
  EXPECT_GT(info.st_size, 1'500'000);
  for (int y = picture.Height / 2; y < picture.Height; ++y) writer.WriteRow(picture.Rows().Row(y));
  writer.Finish();
  file.Commit();
  ExpectDecodesTo(ReadBytes(path), picture);
}

TEST_F(PngWriterTest, FailuresNameTheFileAndLeaveNoFile) {
  const Picture picture = RandomPicture(4, 4, 8);
  const std::string path = PathOf("x.png");
  const struct {
    std::string message;
    std::function<void()> save;
  } cases[] = {
      {"Cannot save \"" + PathOf("missing/x.png") + "\". No such file or directory",
       [&] { WritePng(PathOf("missing/x.png"), picture.Rows(), Workers); }},
      {"Cannot save \"" + path + "\": the picture has no pixels", [&] { WritePng(path, PixelRows{}, Workers); }},
      {"Cannot save \"" + path + "\": the compression level must be from 0 to 9",
       [&] { WritePng(path, picture.Rows(), Workers, 10); }},
      {"Cannot save \"" + path + "\": the compression level must be from 0 to 9",
       [&] { WritePng(path, picture.Rows(), Workers, -1); }},
      {"Cannot save \"" + path + "\": the picture ended after 3 of 4 rows",
       [&] {
         AtomicFile file(path);
         PngRowWriter writer(file, 4, 4, Workers);
         for (int y = 0; y < 3; ++y) writer.WriteRow(picture.Rows().Row(y));
         writer.Finish();
       }},
      {"Cannot save \"" + path + "\": the picture has only 3 rows",
       [&] {
         AtomicFile file(path);
         PngRowWriter writer(file, 4, 3, Workers);
         for (int y = 0; y < 4; ++y) writer.WriteRow(picture.Rows().Row(y));
       }},
      {"Cannot copy the picture: the picture has no pixels", [&] { EncodePng(PixelRows{nullptr, 0, 5, 0}, Workers); }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageOf(c.save), c.message);
    EXPECT_TRUE(fs::is_empty(Folder));
  }
}

// A file size limit makes the writes fail part way, as a full disk does: the
// system's reason comes through the encoder unchanged.
TEST_F(PngWriterTest, ADiskThatFillsUpKeepsTheOldFile) {
  const std::string path = PathOf("old.png");
  const Picture small = RandomPicture(2, 2, 9);
  WritePng(path, small.Rows(), Workers);
  const std::vector<std::uint8_t> before = ReadBytes(path);

  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit saved = limit;
  limit.rlim_cur = 64 * 1024;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string message = MessageOf([&] { WritePng(path, RandomPicture(513, 513, 10).Rows(), Workers); });
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(message, "Cannot save \"" + path + "\". File too large");
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(Listing(), std::set<std::string>{"old.png"});
}

// Grey pictures as 8-bit grey, and samples given packed (4-bit grey, or
// RGB whose sBIT says how many bits count), read back by libspng as they
// were written; a row of the wrong size is refused with the file's name.
TEST_F(PngWriterTest, GreyAndPackedSamplesReadBackAsWritten) {
  const struct {
    PngFormat format;
    int width;
    std::uint8_t depth, colourType;
    std::vector<std::uint8_t> sbit;  // none: no sBIT chunk
  } cases[] = {
      {{PngSamples::Grey8}, 5, 8, SPNG_COLOR_TYPE_GRAYSCALE, {}},
      {{PngSamples::Grey4}, 5, 4, SPNG_COLOR_TYPE_GRAYSCALE, {}},
      {{PngSamples::Grey4, 2}, 4, 4, SPNG_COLOR_TYPE_GRAYSCALE, {2}},
      {{PngSamples::Rgb8, 4}, 3, 8, SPNG_COLOR_TYPE_TRUECOLOR, {4, 4, 4}},
  };
  std::mt19937 random(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.format.Samples)) + " of " + std::to_string(c.width));
    const std::size_t rowBytes = PngRowBytes(c.format.Samples, c.width);
    std::vector<std::uint8_t> samples;
    std::vector<std::uint32_t> greys;  // the Grey8 case also goes in as words
    for (int y = 0; y < 3; ++y)
      for (std::size_t i = 0; i < rowBytes; ++i) {
        // An odd width's last nibble is padding: 0.
        const bool padded = c.format.Samples == PngSamples::Grey4 && c.width % 2 == 1 && i + 1 == rowBytes;
        samples.push_back(static_cast<std::uint8_t>(random() & (padded ? 0xF0 : 0xFF)));
        greys.push_back(samples.back() * 0x010101u ^ 0xAB0000u * (i % 2));  // only blue is read
      }
    {
      AtomicFile file(PathOf("samples.png"));
      PngRowWriter writer(file, c.width, 3, Workers, DefaultPngLevel, c.format);
      for (int y = 0; y < 3; ++y)
        if (c.format.Samples == PngSamples::Grey8)
          writer.WriteRow(greys.data() + y * rowBytes);
        else
          writer.WriteSamples(std::span(samples).subspan(y * rowBytes, rowBytes));
      writer.Finish();
      file.Commit();
    }
    const std::vector<std::uint8_t> png = ReadBytes(PathOf("samples.png"));
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(context.get(), png.data(), png.size());
    spng_ihdr header{};
    ASSERT_EQ(spng_get_ihdr(context.get(), &header), 0);
    EXPECT_EQ(header.bit_depth, c.depth);
    EXPECT_EQ(header.color_type, c.colourType);
    spng_sbit sbit{};
    if (c.sbit.empty()) {
      EXPECT_NE(spng_get_sbit(context.get(), &sbit), 0);
    } else {
      ASSERT_EQ(spng_get_sbit(context.get(), &sbit), 0);
      const std::vector<std::uint8_t> bits = c.colourType == SPNG_COLOR_TYPE_GRAYSCALE
                                                 ? std::vector<std::uint8_t>{sbit.grayscale_bits}
                                                 : std::vector<std::uint8_t>{sbit.red_bits, sbit.green_bits, sbit.blue_bits};
      EXPECT_EQ(bits, c.sbit);
    }
    std::size_t size = 0;
    ASSERT_EQ(spng_decoded_image_size(context.get(), SPNG_FMT_PNG, &size), 0);
    std::vector<std::uint8_t> read(size);
    ASSERT_EQ(spng_decode_image(context.get(), read.data(), size, SPNG_FMT_PNG, 0), 0);
    EXPECT_EQ(read, samples);
  }

  AtomicFile file(PathOf("short.png"));
  PngRowWriter writer(file, 5, 1, Workers, DefaultPngLevel, {PngSamples::Grey4});
  const std::vector<std::uint8_t> row(2);
  try {
    writer.WriteSamples(row);
    ADD_FAILURE() << "written";
  } catch (const ESaveError& e) {
    EXPECT_EQ(e.message(), "Cannot save \"" + PathOf("short.png") + "\": a row of 2 bytes where 3 belong");
  }
}

}  // namespace
