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
#include "Dithering.h"
#include "ExpectedPictures.h"
#include "WorkBuffer.h"

namespace {

const CodeTables DefaultTables = MakeTables({0, 0, 10, 198, 15, 252});
const CodeTables RiseAndFall = MakeTables({0, 0, 5, 200, 15, 100});

// What every way of rounding must make of a word, channel by channel: simple
// rounding by its bands, smart rounding by CodeOf in the given tables with
// values below the tables' floor taken as the floor.
std::uint32_t SimpleRounded(std::uint32_t word) { return expected::EachChannel(word, expected::SimpleLevel); }
std::uint32_t SmartRounded(const CodeTables& tables, std::uint32_t word) {
  return expected::EachChannel(word, [&](unsigned v) {
    return unsigned{tables.CodeValues[CodeOf(tables.SwitchPoints, static_cast<std::uint8_t>(std::max(v, unsigned{tables.Floor})))]};
  });
}

class RoundColors : public ::testing::Test {
protected:
  void Round(const CodeTables& tables) { ::RoundColors(tables, original.Rows(), simple.Rows(), smart.Rows()); }
  WorkBuffer original{513, 0}, simple{513, 0xDEADBEEF}, smart{513, 0xDEADBEEF};
};

// Words worked out by hand, each at its own place in the picture: channels
// keep their places, top bytes are ignored, and before any tables the smart
// rounding is black.
TEST_F(RoundColors, GivesTheLevelsWorkedOutByHand) {
  const struct {
    const char* name;
    const CodeTables* tables;
    unsigned x, y;
    std::uint32_t word, simple, smart;
  } cases[] = {
      {"no tables yet", nullptr, 5, 5, 0x00FF0710, 0x00FF0F0F, 0},
      // Smart levels by the default tables: 255 -> code 15 -> 255; 7 and 0
      // are raised to 8 -> code 0 -> 14; 16 -> code 0 -> 14.
      {"black", &DefaultTables, 0, 0, 0x00000000, 0x000F0F0F, 0x000E0E0E},
      {"white", &DefaultTables, 1, 0, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF},
      {"red 255, green 7, blue 16", &DefaultTables, 2, 0, 0x00FF0710, 0x00FF0F0F, 0x00FF0E0E},
      {"the same with a top byte", &DefaultTables, 3, 0, 0xFFFF0710, 0x00FF0F0F, 0x00FF0E0E},
      // 0x19 = 25 -> code 1 -> 38; 0x50 = 80 -> code 3 -> 84; 0xF3 = 243 -> code 14 -> 249.
      {"bottom row", &DefaultTables, 0, 512, 0x7F1950F3, 0x001F4FEF, 0x002654F9},
      {"last column", &DefaultTables, 512, 200, 0x00080808, 0x000F0F0F, 0x000E0E0E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FillDemoPicture(original.Rows());
    original.At(c.x, c.y) = c.word;
    Round(c.tables ? *c.tables : CodeTables{});
    EXPECT_EQ(simple.At(c.x, c.y), c.simple);
    EXPECT_EQ(smart.At(c.x, c.y), c.smart);
  }
}

TEST_F(RoundColors, SimpleGreenOfTheBottomLeftBlockStepsEverySixteenColumns) {
  FillDemoPicture(original.Rows());
  Round(CodeTables{});
  for (unsigned x = 0; x < 256; ++x) {
    const unsigned expected = x <= 248 ? (x / 16) * 16 + 15 : 15;
    EXPECT_EQ(Green(simple.At(x, 300)), expected) << "column " << x;
  }
}

// Every way of rounding against the per-value rules, for tables that rise,
// rise and fall, are all zero, or are arbitrary bytes (where the four probes
// of CodeOf decide alone), on pictures that walk every value in every channel
// under any top byte in rows that do and do not fill whole blocks of 4, 8 or
// 16 pixels, and on the whole demo pattern. Words past the given width must
// stay as they were.
class RoundingPaths : public ::testing::TestWithParam<RoundingPath> {};

TEST_P(RoundingPaths, EachEqualsThePerValueRules) {
  if (!RoundingPathAvailable(GetParam())) GTEST_SKIP() << "this processor lacks the path";
  constexpr std::uint32_t Untouched = 0xA5A5A5A5;
  std::mt19937 random(7);
  CodeTables arbitrary;
  for (auto& entry : arbitrary.SwitchPoints) entry = static_cast<std::uint8_t>(random());
  for (auto& entry : arbitrary.CodeValues) entry = static_cast<std::uint8_t>(random());
  // The lookup's floor: none, as for a panel's levels, and one above 8.
  CodeTables unraised = DefaultTables, highFloor = arbitrary;
  unraised.Floor = 0;
  highFloor.Floor = 77;
  const struct {
    const char* name;
    CodeTables tables;
  } tables[] = {{"default", DefaultTables}, {"rise and fall", RiseAndFall}, {"all zero", {}},
                {"arbitrary bytes", arbitrary}, {"floor 0", unraised}, {"floor 77", highFloor}};

  // Row 0 walks every channel through all 256 values; the rest is random.
  const auto walk = [&](WorkBuffer& picture, unsigned width, unsigned height) {
    for (unsigned y = 0; y < height; ++y)
      for (unsigned x = 0; x < width; ++x)
        picture.At(x, y) = y == 0 ? x << 24 | (x & 255) << 16 | (x * 7 & 255) << 8 | (255 - x % 256)
                                  : static_cast<std::uint32_t>(random());
  };
  const struct {
    unsigned width, height;
    std::function<void(WorkBuffer&, unsigned, unsigned)> fill;
  } pictures[] = {
      {1, 5, walk},  {2, 5, walk},  {3, 5, walk},  {4, 5, walk},   {5, 5, walk},   {7, 5, walk},
      {8, 5, walk},  {9, 5, walk},  {15, 5, walk}, {16, 5, walk},  {17, 5, walk},  {31, 5, walk},
      {33, 5, walk}, {511, 5, walk}, {513, 5, walk},
      {513, 513, [](WorkBuffer& picture, unsigned, unsigned) { FillDemoPicture(picture.Rows()); }},
  };
  for (const auto& table : tables) {
    SCOPED_TRACE(table.name);
    for (const auto& picture : pictures) {
      SCOPED_TRACE(std::to_string(picture.width) + " x " + std::to_string(picture.height));
      WorkBuffer original{513, Untouched}, simple{513, Untouched}, smart{513, Untouched};
      picture.fill(original, picture.width, picture.height);
      ::RoundColors(GetParam(), table.tables,
                    original.Rows().TopLeft(static_cast<int>(picture.width), static_cast<int>(picture.height)),
                    simple.Rows(), smart.Rows());

      for (unsigned y = 0; y < picture.height; ++y) {
        for (unsigned x = 0; x < picture.width; ++x) {
          ASSERT_EQ(simple.At(x, y), SimpleRounded(original.At(x, y))) << x << "," << y;
          ASSERT_EQ(smart.At(x, y), SmartRounded(table.tables, original.At(x, y))) << x << "," << y;
        }
        for (unsigned x = picture.width; x < 513; ++x) {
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
// green where smart is closer, red where simple is, black on a tie; for
// dithered roundings from their pixels.
TEST_F(RoundColors, DifferencePictureFollowsTheRoundedPictures) {
  WorkBuffer difference{513, 0xDEADBEEF};
  std::mt19937 random(7);
  for (unsigned y = 256; y < 513; ++y)
    for (unsigned x = 0; x < 513; ++x) original.At(x, y) = random();
  FillDemoPicture(original.Rows().TopLeft(513, 256));
  for (const CodeTables& tables : {DefaultTables, RiseAndFall})
    for (const Dither dither : {Dither::None, Dither::FloydSteinberg}) {
      if (dither == Dither::None) {
        Round(tables);
        FillDifferencePicture(tables, original.Rows(), difference.Rows());
      } else {
        DitherPicture(SimpleRule(), dither, DitherLight::Srgb, original.Rows(), simple.Rows());
        DitherPicture(SmartRule(tables), dither, DitherLight::Srgb, original.Rows(), smart.Rows());
        FillDifferenceOfRoundings(original.Rows(), simple.Rows(), smart.Rows(), difference.Rows());
      }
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
    CodeTables tables;
    tables.CodeValues[15] = c.smartLevel;
    const DifferenceRule rule(tables);
    EXPECT_EQ(rule(0x010101u * c.grey), c.expected) << int(c.grey) << " " << int(c.smartLevel);
  }
}
