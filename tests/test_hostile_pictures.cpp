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
#include "Exceptions.h"
#include "JpegBuilder.h"
#include "JpegMarkers.h"
#include "PeakMemory.h"
#include "PictureFile.h"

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
    picture = DecodePicture(c.Kind, c.File);
  } catch (const Exception& e) {
    return e.message().empty() ? "(an error with no message)" : e.message();
  }
  EXPECT_EQ(picture.Width, std::min(picture.FullWidth, KeptSide));
  EXPECT_EQ(picture.Height, std::min(picture.FullHeight, KeptSide));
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
        DecodePicture(c.Kind, c.File);
      } catch (const Exception&) {
      }
    });
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak - baseline, 256L * 1024) << "KiB over a child that does nothing";
  }
}

}  // namespace
