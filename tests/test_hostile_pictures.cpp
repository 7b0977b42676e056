// Files made to hurt the loader: headers that claim absurd sizes, streams
// that wander off the picture, files of almost no bytes. Through the one
// entry point "load picture" uses, each must end in a picture or one of our
// errors, quickly and within a fixed amount of memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>  // after jpeglib.h, which it needs

#include "BmpBuilder.h"
#include "CountingSource.h"
#include "ByteSource.h"
#include "Exceptions.h"
#include "JpegBuilder.h"
#include "PngBuilder.h"
#include "JpegMarkers.h"
#include "PeakMemory.h"
#include "WindowCorner.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// --- Bitmaps -----------------------------------------------------------------

// A file with a 40-byte info header; the fields are taken as given, however
// little they fit the bytes that follow.
Bytes Bitmap(std::uint32_t width, std::uint32_t height, unsigned bitCount, std::uint32_t compression,
             std::uint32_t coloursUsed, const std::vector<std::uint32_t>& palette, const Bytes& pixels) {
  const BmpFile file{.Width = static_cast<std::int32_t>(width), .Height = static_cast<std::int32_t>(height),
                     .BitCount = bitCount, .Compression = compression, .ColoursUsed = coloursUsed,
                     .Palette = palette, .Pixels = pixels};
  return file.Build();
}

constexpr std::uint32_t BiRgb = 0, BiRle8 = 1;
const std::vector<std::uint32_t> Colours = {0x112233, 0x445566, 0x778899, 0xAABBCC};

// --- JPEG --------------------------------------------------------------------

// A small picture through libjpeg's compressor, with its default tables.
Bytes Jpeg(int width, int height, bool progressive) {
  return EncodeJpeg({.Width = width, .Height = height, .Progressive = progressive},
                    [](int y, std::span<std::uint8_t> row) {
                      for (std::size_t i = 0; i < row.size(); ++i)
                        row[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(y) * 3);
                    });
}

// --- PNG ---------------------------------------------------------------------

// A header claiming the given size, then a zlib stream of `rows` scanlines of
// filter byte 0 and zero samples, cut to what the rows need, and IEND.
Bytes PngClaiming(std::uint32_t width, std::uint32_t height, int depth, int colourType, bool interlaced,
                  std::size_t rowBytes, std::size_t rows) {
  const Bytes data(rows * (1 + rowBytes), 0);
  return PngFile({PngHeader(width, height, depth, colourType, interlaced), PngChunk("IDAT", Deflate(data)),
                  PngChunk("IEND", {})});
}

// --- The cases ---------------------------------------------------------------

constexpr const char* Decodes = "";  // no message: a picture comes out

struct Hostile {
  const char* Name;
  PictureKind Kind;
  Bytes File;
  std::string Message;                              // Decodes, or the error's message
  std::function<void(const LoadedPicture&)> Check;  // what the picture must hold, if anything
};

// Every kept pixel is the given colour.
std::function<void(const LoadedPicture&)> AllPixels(std::uint32_t colour) {
  return [colour](const LoadedPicture& p) {
    EXPECT_EQ(std::count(p.Pixels.begin(), p.Pixels.end(), colour), static_cast<std::ptrdiff_t>(p.Pixels.size()));
  };
}

std::vector<Hostile> HostileFiles() {
  std::vector<Hostile> cases;
  const std::string notValid = EInvalidGraphic().message();
  const std::string readError = EReadError().message();

  cases.push_back({"BMP 2^31 x 2^31", PictureKind::Bitmap,
                   Bitmap(0x80000000u, 0x80000000u, 24, BiRgb, 0, {}, Bytes(64, 0xAB)), notValid, {}});
  cases.push_back({"BMP (2^31-1) x (2^31-1)", PictureKind::Bitmap,
                   Bitmap(0x7FFFFFFFu, 0x7FFFFFFFu, 1, BiRgb, 0, Colours, Bytes(64, 0xAB)), notValid, {}});
  // The table would run far past the end of the file; only its first 256
  // entries could ever be indexed, at 24 bits none.
  for (unsigned bitCount : {8u, 24u})
    cases.push_back({bitCount == 8 ? "BMP colour table of 2^31 entries, 8 bits" : "BMP colour table of 2^31 entries, 24 bits",
                     PictureKind::Bitmap, Bitmap(4, 4, bitCount, BiRgb, 0x80000000u, Colours, Bytes(64, 1)),
                     readError, {}});

  // 8 x 3: two pixels in the bottom row, then runs and deltas that leave the
  // picture to the right and beyond the top; only what lands inside is drawn.
  const Bytes wandering = {2, 1,  0, 2, 255, 0,  3, 2,  0, 0,  0, 2, 7, 0,  5, 3,  0, 2, 250, 0,
                           0, 3, 1, 2, 3, 0,  0, 0,  0, 2, 0, 255,  0, 1};
  cases.push_back({"BMP RLE-8 with deltas outside the picture", PictureKind::Bitmap,
                   Bitmap(8, 3, 8, BiRle8, 4, Colours, wandering), Decodes, [](const LoadedPicture& p) {
                     ASSERT_EQ(p.Pixels.size(), 8u * 3u);
                     std::vector<std::uint32_t> expected(8 * 3, Colours[0]);
                     expected[16] = expected[17] = Colours[1];  // bottom row, first two
                     expected[15] = Colours[3];                 // a run from the last column, clipped to one
                     EXPECT_EQ(p.Pixels, expected);
                   }});

  // Bottom-up, so the kept rows are the last ones of a file cut after 16 bytes.
  cases.push_back({"BMP 1 bit 60000 x 60000, file cut short", PictureKind::Bitmap,
                   Bitmap(60000, 60000, 1, BiRgb, 2, {0x00FF00, 0xFF00FF}, Bytes(16, 0xFF)), Decodes,
                   AllPixels(0x00FF00)});

  const Bytes baseline = Jpeg(64, 48, false);
  const Bytes progressive = Jpeg(64, 48, true);
  // Every row is read, but only the kept ones are made into pixels.
  cases.push_back({"JPEG claiming 65500 x 65500", PictureKind::Jpeg, WithClaimedSize(baseline, 65500, 65500),
                   Decodes, [](const LoadedPicture& p) {
                     EXPECT_EQ(p.FullWidth, 65500);
                     EXPECT_EQ(p.FullHeight, 65500);
                   }});
  // A whole-picture coefficient buffer of several GiB: over libjpeg's cap.
  cases.push_back({"progressive JPEG claiming 65500 x 65500", PictureKind::Jpeg,
                   WithClaimedSize(progressive, 65500, 65500), EJPEG(JERR_NO_BACKING_STORE).message(), {}});
  // Coefficients take 3 bytes a pixel at 4:2:0: 232 MiB fit under the cap,
  // 264 MiB do not.
  cases.push_back({"progressive JPEG claiming 9000 x 9000", PictureKind::Jpeg,
                   WithClaimedSize(progressive, 9000, 9000), Decodes, {}});
  cases.push_back({"progressive JPEG claiming 9600 x 9600", PictureKind::Jpeg,
                   WithClaimedSize(progressive, 9600, 9600), EJPEG(JERR_NO_BACKING_STORE).message(), {}});

  // The widest row allowed, at 8 bytes a pixel, interlaced: libspng's row
  // buffers and ours are the most memory a PNG load takes.
  cases.push_back({"PNG 2^22 x 3 RGBA 16 bits interlaced, the data ending early", PictureKind::Png,
                   PngClaiming(1u << 22, 3, 16, 6, true, 1, 4), "PNG error: IDAT stream too short", {}});
  cases.push_back({"PNG 2^22 + 1 pixels wide", PictureKind::Png, PngClaiming((1u << 22) + 1, 1, 1, 0, false, 1, 1),
                   "PNG error: image width exceeds user limit", {}});
  cases.push_back({"PNG 2^24 + 1 rows high", PictureKind::Png, PngClaiming(1, (1u << 24) + 1, 1, 0, false, 1, 1),
                   "PNG error: image height exceeds user limit", {}});
  cases.push_back({"PNG of just over 1 GiB of pixels", PictureKind::Png, PngClaiming(16385, 16384, 8, 6, false, 1, 1),
                   "PNG error: image data over 1 GiB", {}});
  // An eighth of the most pixel data allowed, all there: 128 KiB of stream
  // inflate to 128 MiB, read to the end.
  cases.push_back({"PNG 65535 x 2048 grey from a tiny stream", PictureKind::Png,
                   PngClaiming(65535, 2048, 8, 0, false, 65535, 2048), Decodes, [](const LoadedPicture& p) {
                     EXPECT_EQ(p.FullWidth, 65535);
                     EXPECT_EQ(p.FullHeight, 2048);
                     EXPECT_EQ(std::count(p.Pixels.begin(), p.Pixels.end(), 0u), 513 * 513);
                   }});
  // 2^24 rows claimed, one there: the stream ends at once.
  cases.push_back({"PNG 1 x 2^24 with one row", PictureKind::Png, PngClaiming(1, 1u << 24, 8, 2, false, 3, 1),
                   "PNG error: IDAT stream too short", {}});
  // A text chunk of 32 KiB that would inflate to 32 MiB: past the 16 MiB
  // that the chunks read may take.
  const Bytes bomb = [] {
    Bytes text = {'k', 0, 0};
    const Bytes stream = Deflate(Bytes(32u << 20, 'a'));
    text.insert(text.end(), stream.begin(), stream.end());
    return text;
  }();
  cases.push_back({"PNG with a zTXt chunk inflating to 32 MiB", PictureKind::Png,
                   PngFile({PngHeader(1, 1, 8, 0), PngChunk("zTXt", bomb), PngChunk("IDAT", Deflate(Bytes{0, 7})),
                            PngChunk("IEND", {})}),
                   "PNG error: reached chunk/cache limits", {}});
  cases.push_back({"PNG of 0 bytes", PictureKind::Png, {}, "PNG error: end of stream", {}});
  cases.push_back({"PNG chunk claiming 2^31 - 1 bytes", PictureKind::Png,
                   PngFile({PngHeader(1, 1, 8, 0), {0x7F, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T', 0x78, 0xDA}}),
                   "PNG error: end of stream", {}});

  const Bytes bmpStart = Bitmap(1, 1, 24, BiRgb, 0, {}, {1, 2, 3, 0});
  cases.push_back({"BMP of 0 bytes", PictureKind::Bitmap, {}, Decodes, [](const LoadedPicture& p) {
                     EXPECT_EQ(p.FullWidth, 0);
                     EXPECT_TRUE(p.Pixels.empty());
                   }});
  cases.push_back({"BMP of 1 byte", PictureKind::Bitmap, Bytes(bmpStart.begin(), bmpStart.begin() + 1), readError, {}});
  cases.push_back({"BMP of 13 bytes", PictureKind::Bitmap, Bytes(bmpStart.begin(), bmpStart.begin() + 13), readError, {}});
  cases.push_back({"JPEG of 0 bytes", PictureKind::Jpeg, {}, EJPEG(JERR_INPUT_EMPTY).message(), {}});
  cases.push_back({"JPEG of 1 byte", PictureKind::Jpeg, Bytes(baseline.begin(), baseline.begin() + 1), EJPEG(JERR_NO_SOI).message(), {}});
  // Start of image, then a header cut short: no frame ever comes.
  cases.push_back({"JPEG of 13 bytes", PictureKind::Jpeg, Bytes(baseline.begin(), baseline.begin() + 13),
                   EJPEG(JERR_NO_IMAGE).message(), {}});
  return cases;
}

// The message of the error the file raises, or Decodes; a picture must
// hold together whatever the file claimed.
std::string Outcome(const Hostile& c, LoadedPicture& picture) {
  try {
    picture = DecodeCorner(c.Kind, c.File);
  } catch (const Exception& e) {
    return e.message().empty() ? "(an error with no message)" : e.message();
  }
  EXPECT_EQ(picture.Width, std::min(picture.FullWidth, PictureSide));
  EXPECT_EQ(picture.Height, std::min(picture.FullHeight, PictureSide));
  EXPECT_EQ(picture.Pixels.size(), static_cast<std::size_t>(picture.Width) * picture.Height);
  EXPECT_TRUE(std::none_of(picture.Pixels.begin(), picture.Pixels.end(), [](std::uint32_t w) { return w >> 24; }));
  return Decodes;
}

TEST(HostilePictures, GiveAPictureOrTheirError) {
  for (const Hostile& c : HostileFiles()) {
    SCOPED_TRACE(c.Name);
    LoadedPicture picture;
    const std::string outcome = Outcome(c, picture);
    EXPECT_EQ(outcome, c.Message);
    if (outcome == Decodes && c.Check) c.Check(picture);
  }
}

// --- Memory ------------------------------------------------------------------

TEST(HostilePictures, PeakMemoryStaysUnder256MiB) {
  const std::vector<Hostile> cases = HostileFiles();
  const long baseline = PeakKiBOfChild([] {});
  ASSERT_GT(baseline, 0);
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.Name);
    const long peak = PeakKiBOfChild([&c] {
      try {
        DecodeCorner(c.Kind, c.File);
      } catch (const Exception&) {
      }
    });
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak - baseline, 256L * 1024) << "KiB over a child that does nothing";
  }
}

}  // namespace

namespace {

// A valid 16000 x 16000 24-bit bitmap of 732 MiB, sparse on disk: a load
// reads the bytes of the kept pixels alone, in little memory.
TEST(HostilePictures, AHugeBitmapFileLoadsFromTheBytesOfTheKeptPixels) {
  const std::string path = ::testing::TempDir() + "curvequant-huge-" + std::to_string(::getpid()) + ".bmp";
  const Bytes header = BmpFile{.Width = 16000, .Height = 16000}.Build();
  const std::uint64_t rowBytes = 16000 * 3, size = header.size() + rowBytes * 16000;
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(header.data(), 1, header.size(), file);
    std::fclose(file);
  }
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
  // The top rows lie at the end of a bottom-up file: one white pixel there.
  {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fseek(file, static_cast<long>(size - rowBytes + 3 * 512), SEEK_SET);
    std::fwrite("\xFF\xFF\xFF", 1, 3, file);
    std::fclose(file);
  }

  const LoadedPicture picture = LoadCorner(path);
  EXPECT_EQ(picture.FullWidth, 16000);
  EXPECT_EQ(picture.Pixels.size(), 513u * 513u);
  EXPECT_EQ(picture.Pixels[512], 0xFFFFFFu);
  EXPECT_EQ(picture.Pixels[511], 0u);

  const FileSource file(path);
  const CountingSource counting(file);
  DecodeCorner(PictureKind::Bitmap, counting);
  EXPECT_LT(counting.Read, 513u * 513 * 3 + 64 * 1024) << "bytes read of " << size;

  const long baseline = PeakKiBOfChild([] {});
  const long peak = PeakKiBOfChild([&] { LoadCorner(path); });
  EXPECT_LT(peak - baseline, 8L * 1024) << "KiB over a child that does nothing";
  std::remove(path.c_str());
}

}  // namespace
