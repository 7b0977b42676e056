#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>

#include "CodeTables.h"
#include "ColourRounding.h"
#include "DemoPicture.h"
#include "DifferencePicture.h"
#include "ExpectedPictures.h"
#include "WorkBuffer.h"

namespace {

// What every way of rounding must make of a word, channel by channel: simple
// rounding by its bands, smart rounding by CodeOf in the window's tables with
// values below 8 taken as 8.
std::uint32_t SimpleRounded(std::uint32_t word) { return expected::EachChannel(word, expected::SimpleLevel); }
std::uint32_t SmartRounded(std::uint32_t word) {
  return expected::EachChannel(word, [](unsigned v) {
    return unsigned{CodeValues[CodeOf(SwitchPoints, static_cast<std::uint8_t>(std::max(v, 8u)))]};
  });
}

TEST(SimpleLevel, FollowsTheBandsOfSixteenLevels) {
  // The first band is 23 values wide, the last 9, the others 16.
  const struct {
    unsigned from, to, level;
  } bands[] = {{0, 22, 15},     {23, 38, 31},    {39, 54, 47},    {55, 70, 63},
               {71, 86, 79},    {87, 102, 95},   {103, 118, 111}, {119, 134, 127},
               {135, 150, 143}, {151, 166, 159}, {167, 182, 175}, {183, 198, 191},
               {199, 214, 207}, {215, 230, 223}, {231, 246, 239}, {247, 255, 255}};
  for (const auto& band : bands)
    for (unsigned v = band.from; v <= band.to; ++v)
      EXPECT_EQ(SimpleLevel(static_cast<std::uint8_t>(v)), band.level) << "value " << v;
}

class RoundColors : public ::testing::Test {
protected:
  void SetUp() override {
    SwitchPoints = {};
    CodeValues = {};
  }
  void Round() { ::RoundColors(SwitchPoints, CodeValues, original.Rows(), simple.Rows(), smart.Rows()); }
  WorkBuffer original{513, 0}, simple{513, 0xDEADBEEF}, smart{513, 0xDEADBEEF};
};

TEST_F(RoundColors, SmartPictureIsBlackBeforeAnyTables) {
  FillDemoPicture(original.Rows());
  Round();
  for (unsigned y = 0; y < 513; ++y)
    for (unsigned x = 0; x < 513; ++x) ASSERT_EQ(smart.At(x, y), 0u) << x << "," << y;
}

TEST_F(RoundColors, ChannelsKeepTheirPlacesAndTopBytesAreIgnored) {
  MakeTables({"0", "0", "10", "198", "15", "252"});
  original.At(0, 0) = 0x00000000;           // black
  original.At(1, 0) = 0x00FFFFFF;           // white
  original.At(2, 0) = 0x00FF0710;           // red 255, green 7, blue 16
  original.At(3, 0) = 0xFFFF0710;           // the same with a top byte
  original.At(0, 512) = 0x7F1950F3;
  Round();
  EXPECT_EQ(simple.At(0, 0), 0x000F0F0Fu);
  EXPECT_EQ(simple.At(1, 0), 0x00FFFFFFu);
  EXPECT_EQ(simple.At(2, 0), 0x00FF0F0Fu);
  EXPECT_EQ(simple.At(3, 0), simple.At(2, 0));
  EXPECT_EQ(smart.At(3, 0), smart.At(2, 0));
  // Smart levels by the default tables: 255 -> code 15 -> 255; 7 and 0 are
  // raised to 8 -> code 0 -> 14; 16 -> code 0 -> 14.
  EXPECT_EQ(smart.At(0, 0), 0x000E0E0Eu);
  EXPECT_EQ(smart.At(2, 0), 0x00FF0E0Eu);
  // 0x19 = 25 -> code 1 -> 38; 0x50 = 80 -> code 3 -> 84; 0xF3 = 243 -> code 14 -> 249.
  EXPECT_EQ(smart.At(0, 512), 0x002654F9u);
}

TEST_F(RoundColors, EqualsThePerPixelRuleOnTheDemoPattern) {
  FillDemoPicture(original.Rows());
  for (const PointTexts& points : {PointTexts{"0", "0", "10", "198", "15", "252"},
                                   PointTexts{"0", "0", "5", "200", "15", "100"}}) {
    MakeTables(points);
    Round();
    for (unsigned y = 0; y < 513; ++y) {
      for (unsigned x = 0; x < 513; ++x) {
        ASSERT_EQ(simple.At(x, y), SimpleRounded(original.At(x, y))) << x << "," << y;
        ASSERT_EQ(smart.At(x, y), SmartRounded(original.At(x, y))) << x << "," << y;
      }
    }
  }
}

TEST_F(RoundColors, SimpleGreenOfTheBottomLeftBlockStepsEverySixteenColumns) {
  FillDemoPicture(original.Rows());
  Round();
  for (unsigned x = 0; x < 256; ++x) {
    const unsigned expected = x <= 248 ? (x / 16) * 16 + 15 : 15;
    EXPECT_EQ(Green(simple.At(x, 300)), expected) << "column " << x;
  }
}

TEST_F(RoundColors, ValuesBelowEightTakeTheLevelOfEight) {
  // Switching point 5 at code 1: a raised 0 has code 1, never code 0.
  SwitchPoints = {0, 5, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
  CodeValues = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255};
  for (unsigned v = 0; v <= 8; ++v) EXPECT_EQ(SmartLevel(SwitchPoints, CodeValues, static_cast<std::uint8_t>(v)), 2) << v;
}

// Every way of rounding against the per-value rules: every value in every
// channel under any top byte, rows that do and do not fill whole blocks of
// 4, 8 or 16 pixels, and tables that rise, rise and fall, are all zero, or are
// arbitrary bytes (where the four probes of CodeOf decide alone). Words past
// the given width must stay as they were.
class RoundingPaths : public ::testing::TestWithParam<RoundingPath> {};

TEST_P(RoundingPaths, EachEqualsThePerValueRules) {
  if (!RoundingPathAvailable(GetParam())) GTEST_SKIP() << "this processor lacks the path";
  constexpr std::uint32_t Untouched = 0xA5A5A5A5;
  std::mt19937 random(7);
  const struct {
    const char* Name;
    std::function<void()> Set;
  } tables[] = {
      {"default", [] { MakeTables({"0", "0", "10", "198", "15", "252"}); }},
      {"rise and fall", [] { MakeTables({"0", "0", "5", "200", "15", "100"}); }},
      {"all zero",
       [] {
         SwitchPoints = {};
         CodeValues = {};
       }},
      {"arbitrary bytes",
       [&random] {
         for (auto& entry : SwitchPoints) entry = static_cast<std::uint8_t>(random());
         for (auto& entry : CodeValues) entry = static_cast<std::uint8_t>(random());
       }},
  };
  for (const auto& table : tables) {
    SCOPED_TRACE(table.Name);
    table.Set();
    for (unsigned width : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 511u, 513u}) {
      SCOPED_TRACE(width);
      constexpr unsigned Height = 5;
      WorkBuffer original{513, Untouched}, simple{513, Untouched}, smart{513, Untouched};
      for (unsigned y = 0; y < Height; ++y)
        for (unsigned x = 0; x < width; ++x)
          // Row 0 walks every channel through all 256 values; the rest is random.
          original.At(x, y) = y == 0 ? x << 24 | (x & 255) << 16 | (x * 7 & 255) << 8 | (255 - x % 256)
                                     : static_cast<std::uint32_t>(random());
      ::RoundColors(GetParam(), SwitchPoints, CodeValues,
                    original.Rows().TopLeft(static_cast<int>(width), static_cast<int>(Height)), simple.Rows(),
                    smart.Rows());

      for (unsigned y = 0; y < Height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
          ASSERT_EQ(simple.At(x, y), SimpleRounded(original.At(x, y))) << x << "," << y;
          ASSERT_EQ(smart.At(x, y), SmartRounded(original.At(x, y))) << x << "," << y;
        }
        for (unsigned x = width; x < 513; ++x) {
          ASSERT_EQ(simple.At(x, y), Untouched) << x << "," << y;
          ASSERT_EQ(smart.At(x, y), Untouched) << x << "," << y;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, RoundingPaths,
                         ::testing::Values(RoundingPath::Tables, RoundingPath::Ssse3, RoundingPath::Avx2,
                                           RoundingPath::Avx512Vbmi),
                         [](const auto& info) {
                           switch (info.param) {
                             case RoundingPath::Tables: return "Tables";
                             case RoundingPath::Ssse3: return "Ssse3";
                             case RoundingPath::Avx2: return "Avx2";
                             case RoundingPath::Avx512Vbmi: return "Avx512Vbmi";
                           }
                           return "Unknown";
                         });

}  // namespace

// The difference view by its definition, from the two rounded pictures:
// green where smart is closer, red where simple is, black on a tie.
TEST_F(RoundColors, DifferencePictureFollowsTheRoundedPictures) {
  WorkBuffer difference{513, 0xDEADBEEF};
  std::mt19937 random(7);
  for (unsigned y = 256; y < 513; ++y)
    for (unsigned x = 0; x < 513; ++x) original.At(x, y) = random();
  FillDemoPicture(original.Rows().TopLeft(513, 256));
  for (const PointTexts& points : {PointTexts{"0", "0", "10", "198", "15", "252"},
                                   PointTexts{"0", "0", "5", "200", "15", "100"}}) {
    MakeTables(points);
    Round();
    FillDifferencePicture(SwitchPoints, CodeValues, original.Rows(), difference.Rows());
    for (unsigned y = 0; y < 513; ++y) {
      for (unsigned x = 0; x < 513; ++x) {
        const auto error = [&](std::uint32_t rounded) {
          const std::uint32_t o = original.At(x, y);
          const int dr = int(Red(o)) - int(Red(rounded)), dg = int(Green(o)) - int(Green(rounded)),
                    db = int(Blue(o)) - int(Blue(rounded));
          return dr * dr + dg * dg + db * db;
        };
        const int d = error(simple.At(x, y)) - error(smart.At(x, y));
        const auto k = static_cast<std::uint32_t>(std::min(255, 16 * int(std::sqrt(double(std::abs(d))))));
        const std::uint32_t expected = d > 0 ? k << 8 : d < 0 ? k << 16 : 0;
        ASSERT_EQ(difference.At(x, y), expected) << x << "," << y << " d " << d;
      }
    }
  }
}

// The brightness steps at squares and saturates: with every switching
// point 0 every value has code 15, so the smart level is CodeValues[15].
TEST(DifferenceRule, BrightnessStepsAtSquaresAndSaturates) {
  const struct {
    std::uint8_t grey, smartLevel;
    std::uint32_t expected;
  } cases[] = {
      {15, 15, 0},            // both exact: a tie is black
      {15, 16, 0x00100000},   // d = -3: simple closer, 16 * 1
      {15, 24, 0x00F00000},   // d = -243: 16 * 15
      {15, 25, 0x00FF0000},   // d = -300: saturated
      {24, 24, 0x0000C000},   // simple gives 31: d = 147, smart closer, 16 * 12
  };
  for (const auto& c : cases) {
    CodeTable codeValues{};
    codeValues[15] = c.smartLevel;
    const DifferenceRule rule({}, codeValues);
    EXPECT_EQ(rule(0x010101u * c.grey), c.expected) << int(c.grey) << " " << int(c.smartLevel);
  }
}
