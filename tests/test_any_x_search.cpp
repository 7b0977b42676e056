#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "AnyXSearch.h"
#include "CodeTables.h"
#include "CurveSearch.h"
#include "DemoPicture.h"
#include "Exceptions.h"
#include "Histogram.h"
#include "ValueRounding.h"
#include "WorkBuffer.h"
#include "WorkerPool.h"

namespace {

using Byte = std::uint8_t;

std::uint64_t PlainSmartError(const Histogram& counts, const CodeTable& switchPoints, const CodeTable& codeValues) {
  CodeTables tables;
  tables.SwitchPoints = switchPoints;
  tables.CodeValues = codeValues;
  std::uint64_t error = 0;
  for (unsigned v = 0; v < 256; ++v) {
    const std::int64_t difference = std::int64_t{v} - SmartLevel(tables, static_cast<Byte>(v));
    error += counts[v] * static_cast<std::uint64_t>(difference * difference);
  }
  return error;
}

// The search the plain way: every x1 < x2 < x3 in the box and every y in
// its box, in order, TryMakeTables, and the first of the least errors kept.
std::optional<BestPoints> PlainBestPoints(const Histogram& counts, const XBox& xs, const YBox& ys) {
  std::optional<BestPoints> best;
  CodeTables tables;
  for (int x1 = xs.Low[0]; x1 <= xs.High[0]; ++x1)
    for (int x2 = std::max(x1 + 1, int{xs.Low[1]}); x2 <= xs.High[1]; ++x2)
      for (int x3 = std::max(x2 + 1, int{xs.Low[2]}); x3 <= xs.High[2]; ++x3)
        for (int y1 = ys.Low[0]; y1 <= ys.High[0]; ++y1)
          for (int y2 = ys.Low[1]; y2 <= ys.High[1]; ++y2)
            for (int y3 = ys.Low[2]; y3 <= ys.High[2]; ++y3) {
              const CodePoints points{Byte(x1), Byte(y1), Byte(x2), Byte(y2), Byte(x3), Byte(y3)};
              if (TryMakeTables(points, tables) != TableFault::None) continue;
              const std::uint64_t error = PlainSmartError(counts, tables.SwitchPoints, tables.CodeValues);
              if (!best || error < best->SquaredError) best = BestPoints{points, error};
            }
  return best;
}

void ExpectSamePoints(const std::optional<BestPoints>& found, const std::optional<BestPoints>& expected) {
  ASSERT_EQ(found.has_value(), expected.has_value());
  if (!expected) return;
  const CodePoints &f = found->Points, &e = expected->Points;
  EXPECT_EQ(std::tie(f.X1, f.X2, f.X3, f.Y1, f.Y2, f.Y3), std::tie(e.X1, e.X2, e.X3, e.Y1, e.Y2, e.Y3));
  EXPECT_EQ(found->SquaredError, expected->SquaredError);
}

Histogram DemoHistogram() {
  WorkBuffer picture(513);
  FillDemoPicture(picture.Rows());
  return CountChannels(picture.Rows()).Pooled();
}

Histogram SkewedHistogram() {
  std::mt19937 random(7);
  std::geometric_distribution<int> dark(0.03);
  Histogram counts{};
  for (int n = 0; n < 20000; ++n) ++counts[std::min(dark(random), 255)];
  for (int n = 0; n < 500; ++n) ++counts[200 + n % 56];
  return counts;
}

Histogram FewValuesBelowAndAboveEight() {
  Histogram counts{};
  counts[0] = 30, counts[5] = 10, counts[8] = 4, counts[9] = 6, counts[120] = 3, counts[254] = 8, counts[255] = 5;
  return counts;
}

// ---- the usable range of a family ------------------------------------------

// Every y1 outside the range, for every triple of codes and many families,
// gives a curve that TryMakeTables refuses: random differences, and the
// small ones whose curves are whole at every code and touch -1 or 256
// exactly.
TEST(UsableCurves, EveryCurveOutsideTheRangeLeavesTheTables) {
  std::mt19937 random(23);
  std::uniform_int_distribution<int> difference(-255, 255);
  CodeTables tables;
  long long usable = 0;
  for (int x1 = 0; x1 < 16; ++x1)
    for (int x2 = x1 + 1; x2 < 16; ++x2)
      for (int x3 = x2 + 1; x3 < 16; ++x3) {
        const UsableCurves curves{Byte(x1), Byte(x2), Byte(x3)};
        std::vector<std::pair<int, int>> families;
        for (int n = 0; n < 12; ++n) families.emplace_back(difference(random), difference(random) / 8);
        for (int d12 = -2; d12 <= 2; ++d12)
          for (int d23 = -2; d23 <= 2; ++d23) families.emplace_back(d12, d23);
        for (auto [dy12, dy23] : families) {
          const YRange range = curves.Y1s(dy12, dy23);
          for (int y1 = 0; y1 < 256; ++y1) {
            const int y2 = y1 - dy12, y3 = y2 - dy23;
            if (y2 < 0 || y2 > 255 || y3 < 0 || y3 > 255) continue;
            const bool made =
                TryMakeTables({Byte(x1), Byte(y1), Byte(x2), Byte(y2), Byte(x3), Byte(y3)}, tables) == TableFault::None;
            usable += made;
            if (y1 < range.Low || y1 > range.High) {
              ASSERT_FALSE(made) << "x " << x1 << "," << x2 << "," << x3 << " y " << y1 << "," << y2 << "," << y3;
            }
          }
        }
      }
  EXPECT_GT(usable, 0);
}

// ---- the bound over a block of a family -----------------------------------

// For blocks of y1's in random families of many triples: the bound at
// most the plain error of every curve in the block, and equal to it for a
// block of one curve.
TEST(ErrorBound, IsAtMostTheErrorOfEveryCurveBetweenTheEnds) {
  std::mt19937 random(29);
  std::uniform_int_distribution<int> code(0, 15), difference(-255, 255), length(0, 30);
  const Histogram histograms[] = {DemoHistogram(), SkewedHistogram(), FewValuesBelowAndAboveEight()};
  CodeTables tables;
  const auto make = [&](const CodePoints& p, FamilyTables& made) {
    if (TryMakeTables(p, tables) != TableFault::None) return false;
    made = tables;
    return true;
  };
  long long blocks = 0, boundAboveZero = 0;
  for (const Histogram& counts : histograms) {
    const ErrorBound bound(counts);
    for (int n = 0; n < 400; ++n) {
      Byte x[3] = {Byte(code(random)), Byte(code(random)), Byte(code(random))};
      std::sort(x, x + 3);
      if (x[0] == x[1] || x[1] == x[2]) continue;
      // Gentle families now and then, which stay usable over long runs.
      const int dy12 = n % 2 ? difference(random) : difference(random) / 16, dy23 = difference(random) / 4;
      const auto points = [&](int y1) {
        return CodePoints{x[0], Byte(y1), x[1], Byte(y1 - dy12), x[2], Byte(y1 - dy12 - dy23)};
      };
      const auto valid = [&](int y1) {
        return y1 - dy12 >= 0 && y1 - dy12 <= 255 && y1 - dy12 - dy23 >= 0 && y1 - dy12 - dy23 <= 255;
      };
      for (int p = 0; p < 256; p += 1 + length(random)) {
        const int q = std::min(255, p + length(random));
        FamilyTables lower, upper;
        if (!valid(p) || !valid(q) || !make(points(p), lower) || !make(points(q), upper)) continue;
        const std::uint64_t least = bound.Least(lower, upper);
        ++blocks;
        boundAboveZero += least > 0;
        if (p == q) {
          ASSERT_EQ(least, PlainSmartError(counts, lower.SwitchPoints, lower.CodeValues));
        }
        for (int y1 = p; y1 <= q; ++y1) {
          FamilyTables between;
          if (valid(y1) && make(points(y1), between)) {
            ASSERT_LE(least, PlainSmartError(counts, between.SwitchPoints, between.CodeValues))
                << "x " << +x[0] << "," << +x[1] << "," << +x[2] << " y1 " << p << ".." << q << " at " << y1;
          }
        }
      }
    }
  }
  EXPECT_GT(blocks, 1000);
  EXPECT_GT(boundAboveZero, blocks / 2);
}

// ---- the search -------------------------------------------------------------

struct SearchCase {
  const char* name;
  Histogram counts;
  XBox xs;
  YBox ys;
};

std::vector<SearchCase> SearchCases() {
  const Histogram demo = DemoHistogram(), skewed = SkewedHistogram();
  Histogram few{};
  few[3] = 40, few[50] = 7, few[51] = 9, few[200] = 30;
  const XBox every{}, spread{{0, 5, 12}, {2, 8, 15}}, late{{10, 11, 12}, {13, 14, 15}};
  const YBox rising{{0, 110, 225}, {3, 113, 228}};  // near the default curve's y's
  const YBox flat{{60, 60, 60}, {63, 63, 63}};      // straight lines, whole at every code
  const YBox edges{{250, 0, 252}, {255, 3, 255}};   // many curves leave 0-255
  const YBox wide{{0, 100, 200}, {12, 112, 212}};
  const YBox tall{{100, 100, 0}, {108, 108, 255}};  // long runs of y1 in every family
  const XBox pairs{{0, 9, 14}, {1, 10, 15}};
  return {
      {"DemoEveryXRising", demo, every, rising},
      {"DemoEveryXFlat", demo, every, flat},
      {"SkewedEveryXEdges", skewed, every, edges},
      {"FewValuesEveryXRising", few, every, rising},
      {"SkewedSpreadWide", skewed, spread, wide},
      {"DemoLateWide", demo, late, wide},
      {"FewValuesSpreadEdges", few, spread, edges},
      {"DemoPairsTall", demo, pairs, tall},
      {"SkewedPairsTall", skewed, pairs, tall},
      {"FewValuesPairsTall", few, pairs, tall},
      {"EmptyTiesEveryX", Histogram{}, every, flat},
      {"EmptyTiesEdges", Histogram{}, spread, edges},
  };
}

TEST(FindBestCurveAnyXIn, EqualsThePlainLoopOnBoxesOfXsAndYs) {
  WorkerPool pool;
  for (const SearchCase& c : SearchCases()) {
    SCOPED_TRACE(c.name);
    ExpectSamePoints(FindBestCurveAnyXIn(pool, c.counts, c.xs, c.ys), PlainBestPoints(c.counts, c.xs, c.ys));
  }
}

// Over wide boxes of y's (every y1 - y2, most y2 - y3) the answer is the
// best of the one-triple search's answers, the first triple on ties; the
// boxes of x's hold curves that stay within 0-255 easily and curves that
// extrapolate far.
TEST(FindBestCurveAnyXIn, EqualsTheBestOfEachTriplesSearchOverWideBoxes) {
  WorkerPool pool;
  const YBox ys{{0, 0, 100}, {255, 255, 104}};
  for (const Histogram& counts : {SkewedHistogram(), Histogram{}})
    for (const XBox& xs : {XBox{{0, 7, 14}, {1, 8, 15}}, XBox{{0, 1, 2}, {0, 2, 3}}}) {
      std::optional<BestPoints> best;
      for (int x1 = xs.Low[0]; x1 <= xs.High[0]; ++x1)
        for (int x2 = std::max(x1 + 1, int{xs.Low[1]}); x2 <= xs.High[1]; ++x2)
          for (int x3 = std::max(x2 + 1, int{xs.Low[2]}); x3 <= xs.High[2]; ++x3) {
            const auto found = FindBestCurveIn(pool, counts, {Byte(x1), Byte(x2), Byte(x3)}, ys);
            if (found && (!best || found->SquaredError < best->SquaredError))
              best = BestPoints{{Byte(x1), found->Y1, Byte(x2), found->Y2, Byte(x3), found->Y3}, found->SquaredError};
          }
      ExpectSamePoints(FindBestCurveAnyXIn(pool, counts, xs, ys), best);
    }
}

TEST(FindBestCurveAnyXIn, NoneWhereNoCurveIsUsableOrNoTripleInTheBox) {
  WorkerPool pool;
  // Through (1,0), (2,255), (3,0) every curve leaves 0-255 at code 15.
  const YBox steep{{0, 250, 0}, {3, 255, 3}};
  const XBox oneTriple{{1, 2, 3}, {1, 2, 3}};
  EXPECT_FALSE(PlainBestPoints(Histogram{}, oneTriple, steep));
  EXPECT_FALSE(FindBestCurveAnyXIn(pool, Histogram{}, oneTriple, steep));
  EXPECT_FALSE(FindBestCurveAnyXIn(pool, DemoHistogram(), {{5, 5, 5}, {9, 5, 15}}, YBox{}));
  EXPECT_FALSE(FindBestCurveAnyXIn(pool, DemoHistogram(), {{16, 17, 18}, {20, 20, 20}}, YBox{}));
}

TEST(FindBestCurveAnyX, CancelRaisesEAbortAndProgressCountsUpToTheTotal) {
  WorkerPool pool;
  const Histogram demo = DemoHistogram();
  long long lastTotal = 0;
  EXPECT_THROW(FindBestCurveAnyX(pool, demo,
                                 [&](long long done, long long total) {
                                   EXPECT_EQ(done, 0);
                                   lastTotal = total;
                                   return false;
                                 }),
               EAbort);
  EXPECT_EQ(lastTotal, 560LL << 24);

  // Reports that let the search go on: the first is (0, total) for the
  // boxes, the counts never fall, and the answer is the one found without
  // reports.
  const XBox xs{{0, 4, 14}, {1, 6, 15}};
  const YBox ys{{0, 150, 200}, {40, 200, 255}};
  std::vector<std::pair<long long, long long>> reports;
  const auto reported = FindBestCurveAnyXIn(pool, demo, xs, ys, [&](long long done, long long total) {
    reports.emplace_back(done, total);
    return true;
  });
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), std::make_pair(0LL, 12LL * 41 * 51 * 56));
  for (std::size_t n = 1; n < reports.size(); ++n) {
    EXPECT_GE(reports[n].first, reports[n - 1].first);
    EXPECT_LE(reports[n].first, reports[n].second);
  }
  ExpectSamePoints(reported, FindBestCurveAnyXIn(pool, demo, xs, ys));
}

}  // namespace
