// The libjpeg test pictures, read in place. The expected values are MD5 sums
// of the decoded samples, measured with the library's own tools.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "WindowCorner.h"

namespace {

enum class Outcome {
  Rgb,   // MD5 of R, G, B per pixel
  Grey,  // R = G = B, and the MD5 of one byte per pixel
  Error  // EJPEG with this code
};

TEST(JpegCorpus, EachFileGivesItsMeasuredOutcome) {
  const std::filesystem::path folder = std::filesystem::path(CURVEQUANT_TESTDATA) / "jpeg";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << folder << " is not there";

  constexpr const char* TestImgInt = "e45cae64d67139e9cf236b569a283000";
  const struct {
    const char* File;
    Outcome Expected;
    const char* Md5;
    int Code;
  } cases[] = {
      {"testorig.jpg", Outcome::Rgb, "058c077208b6d9e0a8fb0a5565241c7f", 0},
      {"testimgint.jpg", Outcome::Rgb, TestImgInt, 0},
      // Arithmetic coding and progression carry the same coefficients.
      {"testimgari.jpg", Outcome::Rgb, TestImgInt, 0},
      {"testimgp.jpg", Outcome::Rgb, TestImgInt, 0},
      // All 256 levels kept; three samples a pixel would be the fault.
      {"testimggray.jpg", Outcome::Grey, "e44d6398a1f2f81842503a939f05d823", 0},
      {"testorig12.jpg", Outcome::Error, nullptr, 15},  // 12-bit precision
      // Adobe YCCK: four samples a pixel, turned into RGB as djpeg does.
      {"testorig-ycck.jpg", Outcome::Rgb, "4ea1b06c8df256eef935dfcd5f874e3d", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    std::ifstream in(folder / c.File, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read";
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    if (c.Expected == Outcome::Error) {
      try {
        DecodeCorner(PictureKind::Jpeg, file);
        ADD_FAILURE() << "decoded";
      } catch (const EJPEG& e) {
        EXPECT_EQ(e.code(), c.Code);
      }
      continue;
    }
    const LoadedPicture picture = DecodeCorner(PictureKind::Jpeg, file);
    EXPECT_EQ(picture.FullWidth, 227);
    EXPECT_EQ(picture.FullHeight, 149);
    ASSERT_EQ(picture.Width, 227);
    ASSERT_EQ(picture.Height, 149);
    QCryptographicHash md5(QCryptographicHash::Md5);
    int notGrey = 0;
    for (const std::uint32_t pixel : picture.Pixels) {
      const auto r = static_cast<std::uint8_t>(pixel >> 16), g = static_cast<std::uint8_t>(pixel >> 8),
                 b = static_cast<std::uint8_t>(pixel);
      ASSERT_EQ(pixel >> 24, 0u);
      if (c.Expected == Outcome::Grey) {
        notGrey += r != g || b != g;
        md5.addData(QByteArrayView(&g, 1));
      } else {
        const std::uint8_t rgb[] = {r, g, b};
        md5.addData(QByteArrayView(rgb, 3));
      }
    }
    EXPECT_EQ(notGrey, 0);
    EXPECT_EQ(md5.result().toHex().toStdString(), c.Md5);
  }
}

}  // namespace
