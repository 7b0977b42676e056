/*
 * Checks the dithering code against slow, direct versions of the same algorithms written here.
 * Random pictures go through ReferenceDiffusion or ReferenceOrdered and through DitherPicture and
 * DitheredRows, and the words must agree exactly. Further tests cover what the references rest on
 * or leave out: the linear-light conversion, the level rules, parts of a picture, the mean of flat
 * greys and refused arguments. The references use Lin and not LinearOf, so a wrong conversion
 * table cannot hide by being used on both sides.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "CodeTables.h"
#include "Dithering.h"
#include "Exceptions.h"
#include "LinearLight.h"
#include "PixelRows.h"

namespace {

// A picture stored top row first.
struct Picture {
  int Width, Height;
  std::vector<std::uint32_t> Words;
  // The width is widened before multiplying, so the product is not formed in int.
  Picture(int width, int height, std::uint32_t fill = 0)
      : Width(width), Height(height), Words(static_cast<std::size_t>(width) * height, fill) {}
  std::uint32_t& At(int x, int y) { return Words[static_cast<std::size_t>(y) * Width + x]; }
  // The view points into Words, so it is valid only while this picture lives and Words is not
  // resized. The first Width is the stride, the second the visible width.
  PixelRows Rows() { return {Words.data(), Width, Width, Height}; }
};

// A given seed gives the same picture on every run, so a failing pixel can be reproduced.
Picture RandomPicture(int width, int height, unsigned seed) {
  Picture picture(width, height);
  std::mt19937 random(seed);
  for (auto& word : picture.Words) word = static_cast<std::uint32_t>(random());  // top bytes must be ignored
  return picture;
}

// Channel 0 is red (shift 16), 1 green (shift 8) and 2 blue (shift 0).
int ChannelOf(std::uint32_t word, int c) { return static_cast<int>((word >> (16 - 8 * c)) & 255); }

// lin(v) from the sRGB transfer function, written here on its own.
int Lin(int v) {
  const double u = v / 255.0;
  return static_cast<int>(std::floor(65535.0 * (u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4)) + 0.5));
}

// Division in C++ cuts towards zero, while the errors need rounding down: -1 gives -(16 / 16) =
// -1, -16 gives -1 and -17 gives -2.
int FloorDiv16(long long n) { return static_cast<int>(n >= 0 ? n / 16 : -((-n + 15) / 16)); }

// Floyd-Steinberg as defined, with a whole picture of errors per channel.
Picture ReferenceDiffusion(Picture& in, const LevelRule& rule, DitherLight light) {
  // The words start at 0 because each channel is merged in by OR; the top byte therefore stays 0.
  Picture out(in.Width, in.Height);
  for (int c = 0; c < 3; ++c) {
    std::vector<long long> received(in.Words.size(), 0);
    // Shares that would land left, right or below the picture are dropped, not handed to another
    // pixel. No check for y < 0 is needed, as shares go only to the same row or the next.
    const auto give = [&](int x, int y, long long amount) {
      if (x >= 0 && x < in.Width && y < in.Height) received[static_cast<std::size_t>(y) * in.Width + x] += amount;
    };
    for (int y = 0; y < in.Height; ++y) {
      // Rows alternate in direction: even ones run left to right, odd ones right to left, and d
      // also mirrors where the shares go.
      const int d = y % 2 == 0 ? 1 : -1;
      for (int i = 0; i < in.Width; ++i) {
        const int x = d > 0 ? i : in.Width - 1 - i;
        const int v = ChannelOf(in.At(x, y), c);
        // Shares are collected in sixteenths and divided once, on arrival. Adding 8 first rounds
        // to the nearest whole, halves upwards: 8 gives 1, 7 gives 0, -8 gives 0 and -9 gives -1.
        const int shift = FloorDiv16(received[static_cast<std::size_t>(y) * in.Width + x] + 8);
        int level, e;
        if (light == DitherLight::Srgb) {
          // The error is measured from the clamped value, so whatever overshoots 0 or 255 is lost
          // and not passed on. With the simple rule, v = 20 and no shift give level 31 and e =
          // -11.
          const int w = std::clamp(v + shift, 0, 255);
          level = rule.LevelOf[static_cast<std::size_t>(w)];
          e = w - level;
        } else {
          // In linear light the sum is a 16-bit light, but the rule is indexed by an 8-bit value.
          // The loop picks the largest value whose light does not exceed w, and the error is again
          // taken in light.
          const int w = std::clamp(Lin(v) + shift, 0, 65535);
          int largest = 0;
          for (int u = 0; u < 256; ++u)
            if (Lin(u) <= w) largest = u;
          level = rule.LevelOf[static_cast<std::size_t>(largest)];
          e = w - Lin(level);
        }
        out.At(x, y) |= static_cast<std::uint32_t>(level) << (16 - 8 * c);
        // The weights 7, 3, 5 and 1 add up to 16, so away from the edges the full error is handed
        // on. Multiplying without dividing here leaves a single rounding, where the pixel is read.
        give(x + d, y, 7LL * e);
        give(x - d, y + 1, 3LL * e);
        give(x, y + 1, 5LL * e);
        give(x + d, y + 1, 1LL * e);
      }
    }
  }
  return out;
}

// Holds each number from 0 to 63 once; entry m stands for the threshold (2m + 1) / 128 of the gap
// between two levels, which is never 0 or 1.
constexpr int BayerEntries[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

// Finds the two neighbouring levels around each channel value and lets the 8 x 8 pattern choose
// between them. No pixel depends on another, so the order of the loops does not matter.
Picture ReferenceOrdered(Picture& in, const LevelRule& rule, DitherLight light) {
  std::vector<int> levels(rule.Levels.begin(), rule.Levels.end());
  std::sort(levels.begin(), levels.end());
  const auto carried = [light](int v) { return light == DitherLight::Linear ? Lin(v) : v; };
  Picture out(in.Width, in.Height);
  for (int y = 0; y < in.Height; ++y)
    for (int x = 0; x < in.Width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int v = carried(ChannelOf(in.At(x, y), c));
        int level;
        // Values at or outside the end levels are settled first; for the rest, exactly one gap in
        // the search below contains v.
        if (v <= carried(levels[0])) {
          level = levels[0];
        } else if (v >= carried(levels[15])) {
          level = levels[15];
        } else {
          int k = 0;
          // Repeated levels make an empty gap that no v can match, so high - low is above 0 for
          // the chosen k.
          for (int j = 0; j < 15; ++j)
            if (carried(levels[j]) <= v && v < carried(levels[j + 1])) k = j;
          const int low = carried(levels[k]), high = carried(levels[k + 1]);
          // Both sides are multiplied by 128 to stay in whole numbers. Between 15 and 31, v = 20
          // gives 640 > (2m + 1) * 16, true for m up to 19: 20 of 64 cells take 31, and the mean
          // is 15 + 16 * 20 / 64 = 20.
          level = 128 * (v - low) > (2 * BayerEntries[y % 8][x % 8] + 1) * (high - low) ? levels[k + 1] : levels[k];
        }
        out.At(x, y) |= static_cast<std::uint32_t>(level) << (16 - 8 * c);
      }
  return out;
}

CodeTables DefaultTables() {
  CodeTables tables;
  EXPECT_EQ(TryMakeTables({0, 0, 10, 198, 15, 252}, tables), TableFault::None);
  return tables;
}

struct NamedRule {
  std::string Name;
  LevelRule Rule;
};

std::vector<NamedRule> Rules() {
  const CodeTables tables = DefaultTables();
  // Levels out of order and repeated: the ordered dither must sort them.
  const CodeTables shuffled{{},
                            {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150},
                            {200, 5, 5, 90, 17, 255, 130, 60, 60, 240, 33, 180, 110, 75, 220, 150}};
  return {{"simple", SimpleRule()}, {"smart", SmartRule(tables)}, {"shuffled levels", SmartRule(shuffled)}};
}

std::string Describe(const std::string& rule, Dither dither, DitherLight light, int width, int height) {
  // Indexed by the enumerator's number, so the order must follow that of Dither.
  const char* names[] = {"none", "Floyd-Steinberg", "ordered"};
  return rule + ", " + names[static_cast<int>(dither)] + (light == DitherLight::Linear ? ", linear" : "") + ", " +
         std::to_string(width) + " x " + std::to_string(height);
}

// ASSERT_EQ leaves only this helper, so a bad picture reports its first wrong pixel and the
// calling test goes on to the next combination.
void ExpectSamePixels(const Picture& actual, const Picture& expected, const std::string& what) {
  for (int y = 0; y < expected.Height; ++y)
    for (int x = 0; x < expected.Width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * expected.Width + x;
      ASSERT_EQ(actual.Words[i], expected.Words[i]) << what << ", pixel " << x << "," << y;
    }
}

TEST(LinearLight, FollowsTheTransferFunctionAndInvertsDownwards) {
  for (int v = 0; v < 256; ++v) ASSERT_EQ(LinearOf(static_cast<std::uint8_t>(v)), Lin(v)) << v;
  EXPECT_EQ(LinearOf(0), 0);
  EXPECT_EQ(LinearOf(1), 20);  // 65535 / 255 / 12.92 = 19.89 on the straight part
  EXPECT_EQ(LinearOf(255), 65535);
  int largest = 0;
  for (int w = 0; w < 65536; ++w) {
    // One step per w is enough, because neighbouring values are more than one unit of light apart
    // even at the dark end, where Lin(1) is 20.
    if (largest < 255 && Lin(largest + 1) <= w) ++largest;
    ASSERT_EQ(ValueAtOrBelow(static_cast<std::uint16_t>(w)), largest) << w;
  }
}

TEST(Dithering, RulesGiveTheRoundingsLevels) {
  const LevelRule simple = SimpleRule();
  for (int code = 0; code < 16; ++code) EXPECT_EQ(simple.Levels[static_cast<std::size_t>(code)], 16 * code + 15);
  EXPECT_EQ(simple.LevelOf[0], 15);
  // 23 lies in the band 16 to 31, whose level is its upper end.
  EXPECT_EQ(simple.LevelOf[23], 31);
  EXPECT_EQ(simple.LevelOf[255], 255);
  const CodeTables tables = DefaultTables();
  const LevelRule smart = SmartRule(tables);
  EXPECT_EQ(smart.Levels, tables.CodeValues);
  // Values 0 to 7 take the level of 8, the floor of the default tables.
  for (int v = 0; v < 256; ++v)
    ASSERT_EQ(smart.LevelOf[static_cast<std::size_t>(v)],
              tables.CodeValues[CodeOf(tables.SwitchPoints, static_cast<std::uint8_t>(std::max(v, 8)))])
        << v;
}

// Both dithers, each rounding, in sRGB and in linear light, whole pictures
// and row by row in place, against the loops above.
TEST(Dithering, MatchesTheDefinitionsPixelForPixel) {
  // At 1 x 1 every share falls outside; single columns and rows drop most of them. 13 x 9 and 37 x
  // 6 run past the 8-wide pattern, so its repetition is tested too.
  const struct {
    int Width, Height;
  } sizes[] = {{1, 1}, {1, 9}, {9, 1}, {13, 9}, {37, 6}};
  unsigned seed = 1;
  for (const NamedRule& rule : Rules())
    for (Dither dither : {Dither::FloydSteinberg, Dither::Ordered})
      for (DitherLight light : {DitherLight::Srgb, DitherLight::Linear})
        for (const auto& size : sizes) {
          const std::string what = Describe(rule.Name, dither, light, size.Width, size.Height);
          Picture original = RandomPicture(size.Width, size.Height, seed++);
          const Picture expected = dither == Dither::FloydSteinberg ? ReferenceDiffusion(original, rule.Rule, light)
                                                                    : ReferenceOrdered(original, rule.Rule, light);
          // The fill has a top byte set, so a pixel left unwritten, or one that kept its old top
          // byte, differs from the reference.
          Picture whole(size.Width, size.Height, 0xDEADBEEF);
          DitherPicture(rule.Rule, dither, light, original.Rows(), whole.Rows());
          ExpectSamePixels(whole, expected, what + ", whole picture");

          Picture inPlace = original;
          // One object serves one picture, with rows given from the top down, since diffusion
          // carries errors from each row to the next.
          DitheredRows rows(rule.Rule, dither, light, static_cast<std::size_t>(size.Width));
          for (int y = 0; y < size.Height; ++y) rows.Round(inPlace.Rows().Row(y), inPlace.Rows().Row(y));
          ExpectSamePixels(inPlace, expected, what + ", row by row in place");
        }
}

// A part of a picture dithered from its place in the whole gives the whole
// picture's pixels there: the ordered pattern is anchored at the picture's
// corner, not the part's. The plain rule is no dither.
TEST(Dithering, APartDithersAsItDoesInsideTheWhole) {
  Picture whole = RandomPicture(29, 23, 5);
  Picture all(29, 23);
  DitherPicture(SimpleRule(), Dither::Ordered, DitherLight::Srgb, whole.Rows(), all.Rows());
  // {8, 1} keeps the pattern's columns in step and shifts only its rows; the others, apart from
  // {0, 0}, shift both.
  for (const PictureOrigin origin : {PictureOrigin{0, 0}, PictureOrigin{3, 5}, PictureOrigin{8, 1}, PictureOrigin{13, 14}}) {
    // The part shares the whole picture's memory and so keeps its stride; only the start and the
    // size change. Origin {3, 5} leaves 26 x 18 pixels.
    const PixelRows part{whole.Rows().Row(origin.Top) + origin.Left, whole.Rows().Stride, 29 - origin.Left,
                         23 - origin.Top};
    Picture rounded(part.Width, part.Height);
    DitherPicture(SimpleRule(), Dither::Ordered, DitherLight::Srgb, part, rounded.Rows(), origin);
    for (int y = 0; y < part.Height; ++y)
      for (int x = 0; x < part.Width; ++x)
        ASSERT_EQ(rounded.At(x, y), all.At(x + origin.Left, y + origin.Top))
            << "origin " << origin.Left << "," << origin.Top << " at " << x << "," << y;
  }
  Picture plain(29, 23);
  EXPECT_THROW(DitherPicture(SimpleRule(), Dither::None, DitherLight::Srgb, whole.Rows(), plain.Rows()), Exception);
}

// Diffusion that lost or doubled errors, or an ordered threshold off by a
// step, moves the mean of a flat field; dithered, a grey between two levels
// must come out as that grey on average (in linear light, as its light).
TEST(Dithering, FlatGreyKeepsItsMeanWithinHalfALevel) {
  const CodeTables tables = DefaultTables();
  const NamedRule rules[] = {{"simple", SimpleRule()}, {"smart", SmartRule(tables)}};
  // A multiple of 8, so the pattern fits a whole number of times and each threshold counts equally
  // in the mean.
  constexpr int Side = 64;
  for (const NamedRule& rule : rules)
    for (Dither dither : {Dither::FloydSteinberg, Dither::Ordered})
      for (DitherLight light : {DitherLight::Srgb, DitherLight::Linear}) {
        const auto carried = [light](int v) { return double(light == DitherLight::Linear ? Lin(v) : v); };
        std::vector<int> levels(rule.Rule.Levels.begin(), rule.Rule.Levels.end());
        std::sort(levels.begin(), levels.end());
        // Greys stay strictly between the lowest and highest level, so upper_bound below has a
        // level on either side. For grey 20 between 15 and 31 the allowed deviation is 8.
        for (int grey = levels.front() + 1; grey < levels.back(); grey += 3) {
          const auto upper = std::upper_bound(levels.begin(), levels.end(), grey);
          const double halfLevel = (carried(*upper) - carried(*(upper - 1))) / 2;
          Picture field(Side, Side, 0x010101u * static_cast<std::uint32_t>(grey)), out(Side, Side);
          DitherPicture(rule.Rule, dither, light, field.Rows(), out.Rows());
          for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (std::uint32_t word : out.Words) sum += carried(ChannelOf(word, c));
            EXPECT_NEAR(sum / (Side * Side), carried(grey), halfLevel)
                << Describe(rule.Name, dither, light, Side, Side) << ", grey " << grey << ", channel " << c;
          }
        }
      }
}

TEST(Dithering, ResultSmallerThanTheOriginalIsRefused) {
  Picture original(8, 8), small(8, 7);
  EXPECT_THROW(DitherPicture(SimpleRule(), Dither::FloydSteinberg, DitherLight::Srgb, original.Rows(), small.Rows()),
               ERangeError);
}

}  // namespace
