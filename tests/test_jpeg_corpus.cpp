// The libjpeg test pictures, read in place. The expected values are MD5 sums
// of the decoded samples, measured with the library's own tools.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "JpegDecoder.h"

namespace {

// RFC 1321, enough to check decoded samples against published sums.
class Md5 {
public:
  void Add(std::uint8_t byte) {
    Block[Length++ % 64] = byte;
    if (Length % 64 == 0) Transform();
  }

  std::string Hex() {
    const std::uint64_t bits = Length * 8;
    Add(0x80);
    while (Length % 64 != 56) Add(0);
    for (int i = 0; i < 8; ++i) Add(static_cast<std::uint8_t>(bits >> (8 * i)));
    std::string hex;
    char digits[3];
    for (std::uint32_t word : State)
      for (int i = 0; i < 4; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", (word >> (8 * i)) & 0xFF);
        hex += digits;
      }
    return hex;
  }

private:
  void Transform() {
    static constexpr std::uint32_t K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static constexpr int Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i)
      m[i] = Block[4 * i] | Block[4 * i + 1] << 8 | Block[4 * i + 2] << 16 | std::uint32_t{Block[4 * i + 3]} << 24;
    std::uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
    for (int i = 0; i < 64; ++i) {
      const int round = i / 16;
      std::uint32_t f;
      int g;
      switch (round) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
      }
      const std::uint32_t sum = a + f + K[i] + m[g];
      const int s = Shift[round][i % 4];
      a = d;
      d = c;
      c = b;
      b += sum << s | sum >> (32 - s);
    }
    State[0] += a;
    State[1] += b;
    State[2] += c;
    State[3] += d;
  }

  std::array<std::uint32_t, 4> State = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::uint8_t Block[64] = {};
  std::uint64_t Length = 0;
};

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
        DecodeJpeg(file);
        ADD_FAILURE() << "decoded";
      } catch (const EJPEG& e) {
        EXPECT_EQ(e.code(), c.Code);
      }
      continue;
    }
    const LoadedPicture picture = DecodeJpeg(file);
    EXPECT_EQ(picture.FullWidth, 227);
    EXPECT_EQ(picture.FullHeight, 149);
    ASSERT_EQ(picture.Width, 227);
    ASSERT_EQ(picture.Height, 149);
    Md5 md5;
    int notGrey = 0;
    for (const std::uint32_t pixel : picture.Pixels) {
      const auto r = static_cast<std::uint8_t>(pixel >> 16), g = static_cast<std::uint8_t>(pixel >> 8),
                 b = static_cast<std::uint8_t>(pixel);
      ASSERT_EQ(pixel >> 24, 0u);
      if (c.Expected == Outcome::Grey) {
        notGrey += r != g || b != g;
        md5.Add(g);
      } else {
        md5.Add(r);
        md5.Add(g);
        md5.Add(b);
      }
    }
    EXPECT_EQ(notGrey, 0);
    EXPECT_EQ(md5.Hex(), c.Md5);
  }
}

}  // namespace
