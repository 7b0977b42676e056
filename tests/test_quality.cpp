#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "BestCurve.h"
#include "CodeTables.h"
#include "CurveSearch.h"
#include "DemoPicture.h"
#include "Exceptions.h"
#include "Figures.h"
#include "Histogram.h"
#include "ValueRounding.h"
#include "WorkBuffer.h"

namespace {

using Byte = std::uint8_t;

// The smart rounding's error the plain way: a level for each value, then
// every value's squared distance to its level, counted.
std::uint64_t PlainSmartError(const Histogram& counts, const CodeTable& switchPoints, const CodeTable& codeValues) {
  std::uint64_t error = 0;
  for (unsigned v = 0; v < 256; ++v) {
    const std::int64_t difference = std::int64_t{v} - SmartLevel({{}, switchPoints, codeValues}, static_cast<Byte>(v));
    error += counts[v] * static_cast<std::uint64_t>(difference * difference);
  }
  return error;
}

// The search the plain way: every y in the box in order, TryMakeTables,
// and the first of the least errors kept.
std::optional<BestCurve> PlainBestCurve(const Histogram& counts, const CurveXs& x, const YBox& box) {
  std::optional<BestCurve> best;
  CodeTables tables;
  for (int y1 = box.Low[0]; y1 <= box.High[0]; ++y1)
    for (int y2 = box.Low[1]; y2 <= box.High[1]; ++y2)
      for (int y3 = box.Low[2]; y3 <= box.High[2]; ++y3) {
        const CodePoints points{x.X1, Byte(y1), x.X2, Byte(y2), x.X3, Byte(y3)};
        if (TryMakeTables(points, tables) != TableFault::None) continue;
        const std::uint64_t error = PlainSmartError(counts, tables.SwitchPoints, tables.CodeValues);
        if (!best || error < best->SquaredError) best = BestCurve{Byte(y1), Byte(y2), Byte(y3), error};
      }
  return best;
}

void ExpectSameCurve(const std::optional<BestCurve>& found, const std::optional<BestCurve>& plain) {
  ASSERT_EQ(found.has_value(), plain.has_value());
  if (!plain) return;
  EXPECT_EQ(found->Y1, plain->Y1);
  EXPECT_EQ(found->Y2, plain->Y2);
  EXPECT_EQ(found->Y3, plain->Y3);
  EXPECT_EQ(found->SquaredError, plain->SquaredError);
}

// The curve to the bit, and both tables.
bool SameTables(const CodeTables& a, const CodeTables& b) {
  const auto bits = [](const CodeCurve& c) {
    return std::tuple{std::bit_cast<std::uint64_t>(c.A), std::bit_cast<std::uint64_t>(c.B),
                      std::bit_cast<std::uint64_t>(c.C)};
  };
  return a.SwitchPoints == b.SwitchPoints && a.CodeValues == b.CodeValues && bits(a.Curve) == bits(b.Curve);
}

Histogram DemoHistogram() {
  WorkBuffer picture(513);
  FillDemoPicture(picture.Rows());
  return CountChannels(picture.Rows()).Pooled();
}

Histogram FewValues(std::initializer_list<std::pair<int, std::uint64_t>> values) {
  Histogram counts{};
  for (auto [v, count] : values) counts[v] = count;
  return counts;
}

// Mostly dark values, a few bright ones: the shape of many photographs.
Histogram SkewedHistogram() {
  std::mt19937 random(7);
  std::geometric_distribution<int> dark(0.03);
  Histogram counts{};
  for (int n = 0; n < 20000; ++n) ++counts[std::min(dark(random), 255)];
  for (int n = 0; n < 500; ++n) ++counts[200 + n % 56];
  return counts;
}

// ---- tables of a family of curves -----------------------------------------

// Whole curve values where both x2 and x3 are codes; extrapolation far
// from the points (large values that cancel); straight lines; x's in any
// order; the worked examples' x's.
const CurveXs kAdversarialXs[] = {{0, 10, 15}, {0, 1, 15}, {0, 5, 15},    {15, 10, 0},  {1, 2, 3},
                                  {7, 8, 9},   {0, 3, 6},  {200, 220, 255}, {255, 254, 253}, {0, 10, 200},
                                  {30, 0, 60}, {3, 1, 2},  {14, 15, 13},  {0, 128, 255}};

void ExpectFamilyTables(const CurveXs& x, int y1, int y2, int y3) {
  const CodePoints points{x.X1, Byte(y1), x.X2, Byte(y2), x.X3, Byte(y3)};
  CodeTables expected;
  const TableFault fault = TryMakeTables(points, expected);
  CodeTables tables;
  // A family built from other y's with the same differences: the lowest
  // moved to 0 or the highest to 255.
  const int shift = y1 % 2 ? -std::min({y1, y2, y3}) : 255 - std::max({y1, y2, y3});
  const CurveFamily family({x.X1, Byte(y1 + shift), x.X2, Byte(y2 + shift), x.X3, Byte(y3 + shift)});
  ASSERT_EQ(family.Tables(Byte(y1), tables), fault)
      << "x " << +x.X1 << "," << +x.X2 << "," << +x.X3 << " y " << y1 << "," << y2 << "," << y3;
  if (fault != TableFault::None) return;
  ASSERT_TRUE(SameTables(tables, expected)) << "y " << y1 << "," << y2 << "," << y3;
}

TEST(CurveFamily, GivesTheTablesOfTryMakeTablesForAdversarialAndRandomPoints) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<CurveXs> xs(std::begin(kAdversarialXs), std::end(kAdversarialXs));
  for (int n = 0; n < 40; ++n) xs.push_back({Byte(byte(random)), Byte(byte(random)), Byte(byte(random))});
  for (int n = 0; n < 40; ++n) xs.push_back({Byte(byte(random) % 16), Byte(byte(random) % 16), Byte(byte(random))});
  for (const CurveXs& x : xs) {
    if (!CurvesExist(x)) continue;
    for (int n = 0; n < 3000; ++n) ExpectFamilyTables(x, byte(random), byte(random), byte(random));
    // Small slopes and curvatures, where values crowd whole numbers.
    for (int n = 0; n < 1000; ++n) {
      const int y = byte(random);
      ExpectFamilyTables(x, y, std::clamp(y + n % 5 - 2, 0, 255), std::clamp(y + n % 3 - 1, 0, 255));
    }
    ExpectFamilyTables(x, 0, 0, 0);
    ExpectFamilyTables(x, 255, 255, 255);
    ExpectFamilyTables(x, 0, 255, 0);
  }
}

TEST(CurveFamily, GivesTheTablesOfTryMakeTablesNearEveryWholeValueOfTheWorkedExamples) {
  // Every y within a few of the worked examples' y's: the flat start's
  // 251-not-252 case and its neighbours among them.
  const struct {
    CurveXs x;
    int y1, y2, y3;
  } examples[] = {{{0, 10, 15}, 0, 198, 252}, {{0, 1, 15}, 0, 0, 252}, {{0, 5, 15}, 0, 200, 100},
                  {{0, 10, 200}, 0, 100, 0}};
  for (const auto& e : examples)
    for (int d1 = -3; d1 <= 3; ++d1)
      for (int d2 = -3; d2 <= 3; ++d2)
        for (int d3 = -3; d3 <= 3; ++d3)
          ExpectFamilyTables(e.x, std::clamp(e.y1 + d1, 0, 255), std::clamp(e.y2 + d2, 0, 255),
                             std::clamp(e.y3 + d3, 0, 255));
}

TEST(CurvesExist, OnlyForThreeDifferentXs) {
  EXPECT_TRUE(CurvesExist({0, 10, 15}));
  EXPECT_TRUE(CurvesExist({255, 0, 128}));
  EXPECT_FALSE(CurvesExist({3, 3, 9}));
  EXPECT_FALSE(CurvesExist({3, 9, 3}));
  EXPECT_FALSE(CurvesExist({9, 3, 3}));
  EXPECT_FALSE(CurvesExist({7, 7, 7}));
}

// ---- the smart rounding's error from sums ---------------------------------

TEST(ErrorSums, SmartErrorEqualsTheSumOverValuesForAnyTables) {
  // Tables of every sort: ascending or not, repeated points, points below
  // and around 8, levels in any order.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> byte(0, 255), small(0, 20);
  const Histogram histograms[] = {DemoHistogram(), SkewedHistogram(), FewValues({{0, 3}, {8, 1}, {9, 4}, {255, 2}}),
                                  Histogram{}};
  for (const Histogram& counts : histograms) {
    const ErrorSums sums(counts);
    for (int n = 0; n < 3000; ++n) {
      CodeTables tables;
      CodeTable& switchPoints = tables.SwitchPoints;
      const bool nearEight = n % 3 == 0;
      for (int i = 1; i < CodeCount; ++i) switchPoints[i] = Byte(nearEight ? small(random) : byte(random));
      if (n % 4 == 1) std::sort(switchPoints.begin() + 1, switchPoints.end());
      for (Byte& level : tables.CodeValues) level = Byte(byte(random));
      ASSERT_EQ(sums.SmartError(tables), PlainSmartError(counts, switchPoints, tables.CodeValues)) << n;
    }
  }
}

// ---- the search -----------------------------------------------------------

struct SearchCase {
  const char* name;
  Histogram counts;
  CurveXs x;
  YBox box;
};

std::vector<SearchCase> SearchCases() {
  const Histogram demo = DemoHistogram(), skewed = SkewedHistogram();
  const Histogram few = FewValues({{3, 40}, {50, 7}, {51, 9}, {200, 30}});
  const Histogram one = FewValues({{100, 5}});
  const YBox lowStart{{0, 180, 230}, {20, 210, 255}};    // near the default curve
  const YBox rising{{0, 100, 60}, {15, 130, 100}};       // y2 above y3: points that do not ascend
  const YBox middle{{100, 100, 100}, {125, 125, 125}};
  const YBox high{{230, 230, 230}, {255, 255, 255}};     // many curves leave 0-255
  return {
      {"DemoNearDefault", demo, {0, 10, 15}, lowStart},
      {"DemoDescending", demo, {0, 10, 15}, rising},
      {"DemoRiseAndFall", demo, {0, 5, 15}, rising},
      {"SkewedNearDefault", skewed, {0, 10, 15}, lowStart},
      {"SkewedMiddle", skewed, {0, 10, 15}, middle},
      {"SkewedReversedXs", skewed, {15, 10, 0}, lowStart},
      {"FewValuesMiddle", few, {0, 5, 15}, middle},
      {"FewValuesHigh", few, {0, 10, 15}, high},
      {"FewValuesFarX", few, {0, 10, 200}, rising},
      {"OneValueTies", one, {0, 10, 15}, middle},
      {"EmptyTies", Histogram{}, {0, 1, 15}, lowStart},
      {"WideXs", demo, {30, 0, 60}, middle},
      {"LargeXs", skewed, {200, 220, 255}, middle},
      {"FarXsCloseTogether", skewed, {255, 254, 253}, middle},  // only flat curves stay within 0-255
  };
}

TEST(FindBestCurveIn, EqualsThePlainLoopOnBoxesOfYs) {
  WorkerPool pool;
  for (const SearchCase& c : SearchCases()) {
    SCOPED_TRACE(c.name);
    ExpectSameCurve(FindBestCurveIn(pool, c.counts, c.x, c.box), PlainBestCurve(c.counts, c.x, c.box));
  }
}

TEST(FindBestCurveIn, TiesGoToTheSmallestY1ThenY2ThenY3) {
  // With no values every usable curve errs by 0; with one value many do.
  WorkerPool pool;
  const YBox box{{40, 40, 40}, {60, 60, 60}};
  const auto empty = FindBestCurveIn(pool, Histogram{}, {0, 10, 15}, box);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->SquaredError, 0u);
  EXPECT_EQ(empty->Y1, 40);
  EXPECT_EQ(empty->Y2, 40);
  EXPECT_EQ(empty->Y3, 40);
  // 255 is the level of code 15 always: any curve that gives 255 code 15
  // rounds it without error, the first of them in order wins.
  ExpectSameCurve(FindBestCurveIn(pool, FewValues({{255, 9}}), {0, 10, 15}, box),
                  PlainBestCurve(FewValues({{255, 9}}), {0, 10, 15}, box));
}

TEST(FindBestCurveIn, NoneWhereNoCurveIsUsable) {
  // Through (1,0), (2,255), (3,0) every curve leaves 0-255 at code 15.
  const YBox steep{{0, 250, 0}, {3, 255, 3}};
  EXPECT_FALSE(PlainBestCurve(Histogram{}, {1, 2, 3}, steep));
  WorkerPool pool;
  EXPECT_FALSE(FindBestCurveIn(pool, Histogram{}, {1, 2, 3}, steep));
}

TEST(FindBestCurve, NoneForXsThatGiveNoCurve) {
  WorkerPool pool;
  const Histogram demo = DemoHistogram();
  EXPECT_FALSE(FindBestCurve(pool, demo, {5, 5, 9}));
  EXPECT_FALSE(FindBestCurve(pool, demo, {0, 15, 0}));
  EXPECT_FALSE(FindBestCurve(pool, demo, {7, 7, 7}));
}

TEST(FindBestCurveFull, TiesAtNoErrorGoToTheFirstCurveInOrder) {
  // Many curves round a single value without error: the answer is the
  // first of them in order of y1, y2, y3, which a plain walk finds soon.
  WorkerPool pool;
  const Histogram one = FewValues({{100, 5}});
  for (const CurveXs& x : {CurveXs{0, 10, 15}, CurveXs{15, 3, 7}}) {
    std::optional<BestCurve> first;
    CodeTables tables;
    for (int n = 0; n < 1 << 24 && !first; ++n) {
      const Byte y1 = Byte(n >> 16), y2 = Byte(n >> 8), y3 = Byte(n);
      if (TryMakeTables({x.X1, y1, x.X2, y2, x.X3, y3}, tables) == TableFault::None &&
          PlainSmartError(one, tables.SwitchPoints, tables.CodeValues) == 0)
        first = BestCurve{y1, y2, y3, 0};
    }
    ASSERT_TRUE(first);
    ExpectSameCurve(FindBestCurve(pool, one, x), first);
  }
}

TEST(FindBestCurve, CancelRaisesEAbortAndProgressCountsUpToTheTotal) {
  WorkerPool pool;
  const Histogram demo = DemoHistogram();
  long long lastTotal = 0;
  EXPECT_THROW(FindBestCurve(pool, demo, {0, 10, 15},
                             [&](long long done, long long total) {
                               EXPECT_EQ(done, 0);
                               lastTotal = total;
                               return false;
                             }),
               EAbort);
  EXPECT_EQ(lastTotal, 1LL << 24);

  // Reports that let the search go on: the first is (0, total) for the
  // box's y's, the counts never fall, and the answer is the one found
  // without reports.
  const YBox box{{0, 150, 200}, {40, 200, 255}};
  std::vector<std::pair<long long, long long>> reports;
  const auto reported = FindBestCurveIn(pool, demo, {0, 10, 15}, box, [&](long long done, long long total) {
    reports.emplace_back(done, total);
    return true;
  });
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), std::make_pair(0LL, 41LL * 51 * 56));
  for (std::size_t n = 1; n < reports.size(); ++n) {
    EXPECT_GE(reports[n].first, reports[n - 1].first);
    EXPECT_LE(reports[n].first, reports[n].second);
  }
  ExpectSameCurve(reported, FindBestCurveIn(pool, demo, {0, 10, 15}, box));
}

// The whole search against the whole plain loop, tables included, for the
// demo's x's: every curve's tables from its family and from TryMakeTables,
// and the best curve for a histogram of few values (cheap to measure
// plainly, many near-ties). The FindBestCurveFull tests take seconds in an
// optimised build and minutes under the sanitizers, whose run leaves them
// out.
TEST(FindBestCurveFull, EqualsThePlainLoopOverAllCurves) {
  const CurveXs x{0, 10, 15};
  const Histogram few = FewValues({{2, 11}, {30, 5}, {31, 5}, {90, 20}, {91, 1}, {160, 7}, {250, 3}});
  std::vector<int> values;
  for (int v = 0; v < 256; ++v)
    if (few[v]) values.push_back(v);
  std::optional<BestCurve> plain;
  long long usable = 0;
  CodeTables tables, fromFamily;
  for (int dy12 = -255; dy12 <= 255; ++dy12)
    for (int dy23 = -255; dy23 <= 255; ++dy23) {
      const int low = std::max({0, -dy23, -dy23 - dy12}), high = std::min({255, 255 - dy23, 255 - dy23 - dy12});
      if (high < low) continue;
      const CurveFamily family({x.X1, Byte(low + dy23 + dy12), x.X2, Byte(low + dy23), x.X3, Byte(low)});
      for (int y3 = low; y3 <= high; ++y3) {
        const Byte y1 = Byte(y3 + dy23 + dy12), y2 = Byte(y3 + dy23);
        const TableFault fault = TryMakeTables({x.X1, y1, x.X2, y2, x.X3, Byte(y3)}, tables);
        ASSERT_EQ(family.Tables(y1, fromFamily), fault) << +y1 << "," << +y2 << "," << y3;
        if (fault != TableFault::None) continue;
        ++usable;
        ASSERT_TRUE(SameTables(fromFamily, tables)) << +y1 << "," << +y2 << "," << y3;
        std::uint64_t error = 0;
        for (int v : values) {
          const std::int64_t d = v - SmartLevel(tables, Byte(v));
          error += few[v] * static_cast<std::uint64_t>(d * d);
        }
        const BestCurve candidate{y1, y2, Byte(y3), error};
        if (!plain || std::tie(error, y1, y2, y3) < std::tie(plain->SquaredError, plain->Y1, plain->Y2, plain->Y3))
          plain = candidate;
      }
    }
  EXPECT_GT(usable, 0);
  WorkerPool pool;
  ExpectSameCurve(FindBestCurve(pool, few, x), plain);
}

// ---- figures --------------------------------------------------------------

// Every interval split of the held values into at most `levels` runs, each
// run's level tried over all of 0-255.
std::uint64_t BruteLeastLevelsError(const Histogram& counts, int levels) {
  std::vector<int> values;
  for (int v = 0; v < 256; ++v)
    if (counts[v]) values.push_back(v);
  const int n = static_cast<int>(values.size());
  if (n == 0) return 0;
  auto runError = [&](int from, int to) {
    std::uint64_t least = std::numeric_limits<std::uint64_t>::max();
    for (int level = 0; level < 256; ++level) {
      std::uint64_t error = 0;
      for (int i = from; i < to; ++i)
        error += counts[values[i]] * static_cast<std::uint64_t>((values[i] - level) * (values[i] - level));
      least = std::min(least, error);
    }
    return least;
  };
  std::uint64_t least = std::numeric_limits<std::uint64_t>::max();
  for (unsigned cuts = 0; cuts < 1u << (n - 1); ++cuts) {  // bit i: a run ends after value i
    if (std::popcount(cuts) + 1 > levels) continue;
    std::uint64_t error = 0;
    int from = 0;
    for (int i = 0; i < n; ++i)
      if (i == n - 1 || (cuts >> i & 1)) {
        error += runError(from, i + 1);
        from = i + 1;
      }
    least = std::min(least, error);
  }
  return least;
}

TEST(LeastLevelsError, EqualsEveryIntervalSplitTriedOnSmallHistograms) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> byte(0, 255), count(1, 50), size(1, 9);
  for (int n = 0; n < 60; ++n) {
    Histogram counts{};
    const int distinct = size(random);
    // Clustered values now and then, so that runs of equal means and
    // half-way means (ties between two levels) occur.
    const int base = byte(random), spread = n % 2 ? 6 : 255;
    for (int i = 0; i < distinct; ++i) counts[std::min(255, base % 200 + byte(random) % spread)] = count(random);
    for (int levels = 1; levels <= 4; ++levels)
      ASSERT_EQ(LeastLevelsError(counts, levels), BruteLeastLevelsError(counts, levels)) << n << " " << levels;
  }
  // A mean exactly half-way: 0 and 1 once each, one level: error 1.
  EXPECT_EQ(LeastLevelsError(FewValues({{0, 1}, {1, 1}}), 1), 1u);
  EXPECT_EQ(LeastLevelsError(FewValues({{0, 1}, {255, 1}}), 1), 127u * 127u + 128u * 128u);
}

TEST(LeastLevelsError, ZeroWithALevelForEveryValue) {
  const Histogram few = FewValues({{3, 40}, {50, 7}, {51, 9}, {200, 30}});
  EXPECT_EQ(LeastLevelsError(few, 4), 0u);
  EXPECT_EQ(LeastLevelsError(few, 16), 0u);
  EXPECT_GT(LeastLevelsError(few, 3), 0u);
  EXPECT_EQ(LeastLevelsError(Histogram{}, 1), 0u);
  Histogram all{};
  all.fill(1);
  EXPECT_EQ(LeastLevelsError(all, 256), 0u);
  EXPECT_GT(LeastLevelsError(all, 255), 0u);
  EXPECT_THROW(LeastLevelsError(few, 0), ERangeError);
}

TEST(LeastLevelsError, SixteenLevelsBeatEitherRoundingOfTheDemoPicture) {
  // No map to sixteen levels errs less than the optimum: not the simple
  // one, not the smart one by any tables.
  WorkBuffer picture(513);
  FillDemoPicture(picture.Rows());
  const RoundingFigures figures =
      MeasureRoundings(CountChannels(picture.Rows()), MakeTables({0, 0, 10, 198, 15, 252}));
  const std::uint64_t simple = figures.Simple.SquaredError[0] + figures.Simple.SquaredError[1] +
                               figures.Simple.SquaredError[2];
  const std::uint64_t smart =
      figures.Smart.SquaredError[0] + figures.Smart.SquaredError[1] + figures.Smart.SquaredError[2];
  EXPECT_GT(figures.BestLevelsSquaredError, 0u);
  EXPECT_LE(figures.BestLevelsSquaredError, simple);
  EXPECT_LE(figures.BestLevelsSquaredError, smart);
}

TEST(MeasureRoundings, EqualsPerPixelSumsOverAPicture) {
  std::mt19937 random(9);
  WorkBuffer picture(37);
  for (unsigned y = 0; y < 37; ++y)
    for (unsigned x = 0; x < 37; ++x) picture.At(x, y) = random();  // top bytes too: they must not count
  const CodeTables tables = MakeTables({0, 0, 10, 198, 15, 252});

  std::array<std::uint64_t, 3> simple{}, smart{}, uniform{};
  Histogram pooled{};
  for (unsigned y = 0; y < 37; ++y)
    for (unsigned x = 0; x < 37; ++x) {
      const std::uint32_t word = picture.At(x, y);
      const unsigned channels[3] = {Red(word), Green(word), Blue(word)};
      for (int c = 0; c < 3; ++c) {
        const int v = static_cast<int>(channels[c]);
        simple[c] += static_cast<std::uint64_t>((v - SimpleLevel(Byte(v))) * (v - SimpleLevel(Byte(v))));
        const int level = SmartLevel(tables, Byte(v));
        smart[c] += static_cast<std::uint64_t>((v - level) * (v - level));
        uniform[c] += static_cast<std::uint64_t>((v - UniformLevel(Byte(v))) * (v - UniformLevel(Byte(v))));
        ++pooled[v];
      }
    }

  const ChannelHistograms counts = CountChannels(picture.Rows().TopLeft(37, 37));
  EXPECT_EQ(counts.Pixels(), 37u * 37u);
  EXPECT_EQ(counts.Pooled(), pooled);
  const RoundingFigures figures = MeasureRoundings(counts, tables);
  EXPECT_EQ(figures.Simple.SquaredError, simple);
  EXPECT_EQ(figures.Smart.SquaredError, smart);
  EXPECT_EQ(figures.Uniform.SquaredError, uniform);
  EXPECT_EQ(figures.Uniform.Pixels, 37u * 37u);
  EXPECT_EQ(figures.Simple.Pixels, 37u * 37u);
  EXPECT_EQ(figures.Smart.Pixels, 37u * 37u);
  EXPECT_EQ(figures.BestLevelsSquaredError, LeastLevelsError(pooled, 16));
  EXPECT_DOUBLE_EQ(figures.Smart.Mse(), double(smart[0] + smart[1] + smart[2]) / (3 * 37 * 37));
  EXPECT_DOUBLE_EQ(figures.Simple.ChannelMse(1), double(simple[1]) / (37 * 37));

  // Two pictures counted together are the sum of each.
  ChannelHistograms twice = counts;
  twice += counts;
  EXPECT_EQ(twice.Pixels(), 2u * 37u * 37u);
  EXPECT_EQ(MeasureRoundings(twice, tables).Smart.SquaredError[2], 2 * smart[2]);
}

TEST(MeasureRoundings, NoPixelsGiveNoError) {
  const RoundingFigures figures = MeasureRoundings(ChannelHistograms{}, CodeTables{});
  EXPECT_EQ(figures.Simple.Mse(), 0);
  EXPECT_EQ(figures.Smart.ChannelMse(0), 0);
  EXPECT_EQ(figures.Uniform.Mse(), 0);
  EXPECT_EQ(figures.BestLevelsMse(), 0);
}

TEST(Psnr, IsTenLog10Of255SquaredOverTheMse) {
  EXPECT_EQ(Psnr(0), std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(Psnr(255.0 * 255.0), 0);
  EXPECT_DOUBLE_EQ(Psnr(650.25), 20);
  EXPECT_DOUBLE_EQ(Psnr(6.5025), 40);
}

}  // namespace
