#include "CurveSearch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "CandidateSearch.h"
#include "Exceptions.h"

bool CurvesExist(const CurveXs& xs) {
  // TryFitCurve's denominator, in the same integers.
  const std::int64_t a = xs.X1, b = xs.X2, c = xs.X3;
  return (a * a - b * b) * (b - c) - (b * b - c * c) * (a - b) != 0;
}

CurveFamily::CurveFamily(const CodePoints& points) {
  CodeCurve curve;
  if (TryFitCurve<Extended>(points, curve) != TableFault::None) throw EInvalidOp();
  A = curve.A;
  B = curve.B;
  // The same expressions as CurveValue and TryFitCurve, so that each value
  // is rounded where theirs is: the products are exact, each sum rounds.
  for (int i = 1; i < CodeCount; ++i) {
    Value[i] = Extended(i * i) * Extended(curve.A) + Extended(i) * Extended(curve.B);
    Near[i] = static_cast<double>(Value[i]);
    Largest = std::max(Largest, std::fabs(Near[i]));
  }
  const std::int32_t x1 = points.X1;
  FirstSquareA = Extended(x1 * x1) * Extended(curve.A);
  FirstB = Extended(x1) * Extended(curve.B);
}

namespace {

// A value in (-1, 256) truncated toward zero. Near a whole number the
// double estimate tells which one, and a comparison in the value's own
// precision which side: cheaper than converting it.
std::uint8_t Truncated(const Extended& value, double estimate, double tolerance) {
  if (tolerance < 0.25 && estimate > -2 && estimate < 258) {
    const int nearest = static_cast<int>(estimate + 2.5) - 2;  // within 1/2 + tolerance of the value
    const int below = value >= Extended(nearest) ? nearest : nearest - 1;
    return static_cast<std::uint8_t>(std::max(below, 0));
  }
  return static_cast<std::uint8_t>(static_cast<std::int64_t>(value));
}

}  // namespace

TableFault CurveFamily::Tables(std::uint8_t y1, CodeTables& tables) const {
  // TryFitCurve's C, in its order of operations.
  const double c = static_cast<double>((Extended(y1) - FirstSquareA) - FirstB);
  tables.Curve = {A, B, c};
  CodeTable& switchPoints = tables.SwitchPoints;
  // The double sum Near[i] + c lies within 2^-51.9 (|Value[i]| + |c|) of the
  // exact sum Value[i] + c, and the extended sum of CurveValue within
  // 2^-64 of that. A double sum farther than this from every whole number
  // therefore truncates as the extended one does; where it comes closer,
  // the extended sum is taken.
  const double tolerance = (Largest + std::fabs(c)) * 0x1p-50;
  switchPoints[0] = 0;
  for (int i = 1; i < CodeCount; ++i) {
    const double sum = Near[i] + c;
    if (sum > -2 && sum < 258) {
      const int below = static_cast<int>(sum + 2) - 2;  // sum's floor, or one off where the addition rounded
      if (sum - below > tolerance && (below + 1) - sum > tolerance) {
        if (below < -1 || below > 255) return TableFault::CurveOutside(i, sum);
        switchPoints[i] = static_cast<std::uint8_t>(std::max(below, 0));
        continue;
      }
    } else if (tolerance < 0.5) {
      return TableFault::CurveOutside(i, sum);
    }
    const Extended value = Value[i] + Extended(c);
    if (!(value > Extended(-1) && value < Extended(256))) return TableFault::CurveOutside(i, static_cast<double>(value));
    switchPoints[i] = Truncated(value, sum, tolerance);
  }
  return TryMakeCodeValues(switchPoints, tables.CodeValues);
}

ErrorSums::ErrorSums(const Histogram& counts) : Sums(counts) {}

// CodeOf's probes form a binary tree, and whatever the switching points,
// the code it gives never falls as the value rises. code(v) >= j exactly
// when v >= threshold j: the switching point of probe j, bounded by each
// probe above it (the least with it where j lies below that probe, the
// greatest where above), the nearest probe first.
CodeTable CodeThresholds(const CodeTable& s) {
  const auto low = [](std::uint8_t a, std::uint8_t b) { return std::min(a, b); };
  const auto high = [](std::uint8_t a, std::uint8_t b) { return std::max(a, b); };
  // Below the probes of step 2, then of step 4, then of 8.
  const std::uint8_t u1 = low(s[1], s[2]), u3 = high(s[3], s[2]), u5 = low(s[5], s[6]), u7 = high(s[7], s[6]);
  const std::uint8_t u9 = low(s[9], s[10]), u11 = high(s[11], s[10]), u13 = low(s[13], s[14]),
                     u15 = high(s[15], s[14]);
  const std::uint8_t v1 = low(u1, s[4]), v2 = low(s[2], s[4]), v3 = low(u3, s[4]), v5 = high(u5, s[4]),
                     v6 = high(s[6], s[4]), v7 = high(u7, s[4]);
  const std::uint8_t v9 = low(u9, s[12]), v10 = low(s[10], s[12]), v11 = low(u11, s[12]), v13 = high(u13, s[12]),
                     v14 = high(s[14], s[12]), v15 = high(u15, s[12]);
  const std::uint8_t t = s[8];
  return {0,          low(v1, t),  low(v2, t),  low(v3, t),  low(s[4], t),  low(v5, t),  low(v6, t),  low(v7, t),
          t,          high(v9, t), high(v10, t), high(v11, t), high(s[12], t), high(v13, t), high(v14, t), high(v15, t)};
}

std::uint64_t ErrorSums::SmartError(const CodeTables& tables) const {
  // Code j takes the values from bound j up to bound j+1 (bound 0 is 0,
  // bound 16 is 256). Values below 8 are coded as 8: a threshold of 8 or
  // less is met by every value. Summed code by code, the error is
  //   squares + sum over j of (L_j^2 count_j - 2 L_j sum_j),
  // which, regrouped by bound, takes one lookup per code: every value at
  // the top level, then each bound's change of level below it. Unsigned
  // arithmetic wraps in between; the total is exact below 2^64.
  const CodeTable threshold = CodeThresholds(tables.SwitchPoints);
  const CodeTable& codeValues = tables.CodeValues;
  const std::uint64_t top = codeValues[CodeCount - 1];
  std::uint64_t error = Sums.Error(0, 256, top);
  for (int j = 1; j < CodeCount; ++j) {
    const ValueSums::Below& below = Sums[threshold[j] > 8 ? threshold[j] : 0];
    const std::uint64_t lower = codeValues[j - 1], upper = codeValues[j];
    error += (lower - upper) * ((lower + upper) * below.Count - 2 * below.Sum);
  }
  return error;
}

UsableCurves::UsableCurves(std::uint8_t x1, std::uint8_t x2, std::uint8_t x3) {
  // The curve is y1 + (y2 - y1) L2(i) + (y3 - y1) L3(i), with L2 and L3 the
  // Lagrange polynomials of x2 and x3 (those of the three sum to 1).
  const double a = x1, b = x2, c = x3;
  double largest = 0;
  for (int i = 1; i < CodeCount; ++i) {
    const double l2 = (i - a) * (i - c) / ((b - a) * (b - c)), l3 = (i - a) * (i - b) / ((c - a) * (c - b));
    Per12[i] = -(l2 + l3);
    Per23[i] = -l3;
    largest = std::max(largest, std::fabs(Per12[i]) + std::fabs(Per23[i]));
  }
  // The tables' values are worked out from coefficients rounded to double.
  // Where the x's lie far from the codes, the terms that cancel in them
  // outgrow 256 as Per12 and Per23 outgrow 1; the values stray from the
  // exact curve by a few units in the last place of 256 + 510 * largest,
  // far less than this margin.
  Margin = (256 + 510 * largest) * 0x1p-30;
}

YRange UsableCurves::Y1s(int dy12, int dy23) const {
  // TryMakeSwitchPoints accepts values above -1 and below 256 at codes
  // 1 to 15.
  double least = Per12[1] * dy12 + Per23[1] * dy23, most = least;
  for (int i = 2; i < CodeCount; ++i) {
    const double value = Per12[i] * dy12 + Per23[i] * dy23;
    least = std::min(least, value);
    most = std::max(most, value);
  }
  return {static_cast<int>(std::floor(-1 - least - Margin)), static_cast<int>(std::ceil(256 - most + Margin))};
}

ErrorBound::ErrorBound(const Histogram& counts) : Sums(counts) {}

std::uint64_t ErrorBound::Outside(int from, int to, int low, int high) const {
  const auto error = [&](int first, int end, int level) -> std::uint64_t {
    return end <= first ? 0 : Sums.Error(first, end, static_cast<std::uint64_t>(level));
  };
  return error(from, std::min(to, low), low) + error(std::max(from, high + 1), to, high);
}

namespace {

// Where the values of codes from a threshold on begin: values below 8 are
// coded as 8, so a threshold of 8 or less takes them all.
int FirstValue(int threshold) { return threshold <= 8 ? 0 : threshold; }

}  // namespace

std::uint64_t ErrorBound::Least(const FamilyTables& lower, const FamilyTables& upper) const {
  // A value's code lies between its code at the upper end and that at the
  // lower end, and its level between the least of those codes' levels at
  // the lower end and the greatest at the upper end. The values fall into
  // runs between the thresholds of either end; each run is one piece.
  const CodeTable from = CodeThresholds(lower.SwitchPoints), to = CodeThresholds(upper.SwitchPoints);
  std::uint64_t bound = 0;
  int most = 0, least = 0;  // the run's code at the lower and at the upper end
  for (int start = 0; start < 256;) {
    while (most + 1 < CodeCount && FirstValue(from[most + 1]) <= start) ++most;
    while (least + 1 < CodeCount && FirstValue(to[least + 1]) <= start) ++least;
    int end = 256;
    if (most + 1 < CodeCount) end = std::min(end, FirstValue(from[most + 1]));
    if (least + 1 < CodeCount) end = std::min(end, FirstValue(to[least + 1]));
    int low = 255, high = 0;
    for (int code = least; code <= most; ++code) {
      low = std::min<int>(low, lower.CodeValues[code]);
      high = std::max<int>(high, upper.CodeValues[code]);
    }
    bound += Outside(start, end, low, high);
    start = end;
  }
  return bound;
}

namespace {

struct Candidate {
  std::uint64_t Error;
  std::uint8_t X1, X2, X3, Y1, Y2, Y3;
  bool operator<(const Candidate& other) const {
    return std::tie(Error, X1, X2, X3, Y1, Y2, Y3) <
           std::tie(other.Error, other.X1, other.X2, other.X3, other.Y1, other.Y2, other.Y3);
  }
};

struct Triple {
  std::uint8_t X1, X2, X3;
  UsableCurves Usable;
};

// A work unit is one triple of x's and one y1 - y2; within a unit, the
// curves fall into families by y2 - y3 that share A and B.
constexpr int Differences = 511;

// The y1's of a family fall into blocks of this many, each skipped whole
// where its bound shows that none of its curves can beat the best yet.
constexpr int Block = 24;

struct Search {
  const ErrorSums Sums;
  const ErrorBound Bound;
  const std::vector<Triple> Triples;
  const YBox Box;
  // The least error found by any worker so far.
  std::atomic<std::uint64_t> BestError{std::numeric_limits<std::uint64_t>::max()};

  long long Units() const { return static_cast<long long>(Triples.size()) * Differences; }

  // The (y1, y2) of the box with this y1 - y2, times the y3's of the box.
  long long Curves(int dy12) const {
    const int low = std::max<int>(Box.Low[0], Box.Low[1] + dy12), high = std::min<int>(Box.High[0], Box.High[1] + dy12);
    return high < low ? 0 : static_cast<long long>(high - low + 1) * (Box.High[2] - Box.Low[2] + 1);
  }

  void Offer(const Candidate& candidate, std::optional<Candidate>& best) {
    if (best && !(candidate < *best)) return;
    best = candidate;
    std::uint64_t known = BestError.load(std::memory_order_relaxed);
    while (candidate.Error < known && !BestError.compare_exchange_weak(known, candidate.Error)) {
    }
  }

  // Whether no curve of a block, whose error is at least `bound` and whose
  // first curve has the y's `first`, can beat the best: the bound lies
  // above the least error any worker found, or the block's curves come
  // after this worker's best among its ties. Pictures of few values have
  // millions of curves that round them without error.
  bool Beaten(std::uint64_t bound, const Triple& x, const std::array<std::uint8_t, 3>& first,
              const std::optional<Candidate>& best) const {
    return bound > BestError.load(std::memory_order_relaxed) ||
           (best && !(Candidate{bound, x.X1, x.X2, x.X3, first[0], first[1], first[2]} < *best));
  }

  // The curves of one triple with this y1 - y2.
  void SearchDifference(const Triple& x, int dy12, std::optional<Candidate>& best) {
    for (int dy23 = -255; dy23 <= 255; ++dy23) {
      // y2 = y3 + dy23 and y1 = y2 + dy12, each within the box, and y1
      // where the family's curves can be usable.
      const int dy13 = dy12 + dy23;
      int low = std::max({int{Box.Low[2]}, Box.Low[1] - dy23, Box.Low[0] - dy13});
      int high = std::min({int{Box.High[2]}, Box.High[1] - dy23, Box.High[0] - dy13});
      if (high < low) continue;
      const YRange usable = x.Usable.Y1s(dy12, dy23);
      low = std::max(low, usable.Low - dy13);
      high = std::min(high, usable.High - dy13);
      if (high >= low) SearchFamily(x, dy12, dy23, low, high, best);
    }
  }

  // The curves of one family with y3 from low to high.
  void SearchFamily(const Triple& x, int dy12, int dy23, int low, int high, std::optional<Candidate>& best) {
    const auto y = [&](int y3) {
      return std::array{static_cast<std::uint8_t>(y3 + dy12 + dy23), static_cast<std::uint8_t>(y3 + dy23),
                        static_cast<std::uint8_t>(y3)};
    };
    const auto lowest = y(low);
    const CurveFamily family({x.X1, lowest[0], x.X2, lowest[1], x.X3, lowest[2]});
    const auto tables = [&](int y3, FamilyTables& made) {
      return family.Tables(y(y3)[0], made) == TableFault::None;
    };
    const auto evaluate = [&](int y3, const FamilyTables& made) {
      const auto [y1, y2, y3Byte] = y(y3);
      Offer({Sums.SmartError(made), x.X1, x.X2, x.X3, y1, y2, y3Byte}, best);
    };

    // Each block holds the curves from its first y3 up to the next block's
    // first; its bound comes from the tables at those two, where both are
    // usable. The last curve is a block of its own.
    FamilyTables first, next, made;
    bool firstUsable = tables(low, first);
    for (int from = low;;) {
      const int to = std::min(from + Block, high);
      if (to == from) {
        if (firstUsable) evaluate(from, first);
        break;
      }
      const bool nextUsable = tables(to, next);
      if (!(firstUsable && nextUsable && Beaten(Bound.Least(first, next), x, y(from), best))) {
        if (firstUsable) evaluate(from, first);
        for (int y3 = from + 1; y3 < to; ++y3)
          if (tables(y3, made)) evaluate(y3, made);
      }
      from = to;
      first = next;
      firstUsable = nextUsable;
    }
  }

  // The curves of one unit offered to `best`; how many there were.
  long long SearchUnit(long long unit, std::optional<Candidate>& best) {
    const int dy12 = static_cast<int>(unit % Differences) - 255;
    SearchDifference(Triples[static_cast<std::size_t>(unit / Differences)], dy12, best);
    return Curves(dy12);
  }
};

}  // namespace

std::optional<BestPoints> FindBestPointsIn(WorkerPool& pool, const Histogram& counts,
                                           const std::vector<CurveXs>& triples, const YBox& ys,
                                           const ProgressCallback& progress) {
  std::vector<Triple> withRanges;
  for (const CurveXs& x : triples) withRanges.push_back({x.X1, x.X2, x.X3, UsableCurves(x.X1, x.X2, x.X3)});
  Search search{ErrorSums(counts), ErrorBound(counts), std::move(withRanges), ys};
  long long total = 0;
  for (int dy12 = -255; dy12 <= 255; ++dy12) total += search.Curves(dy12);
  total *= static_cast<long long>(search.Triples.size());
  const std::optional<Candidate> best = SearchCandidates<Candidate>(
      pool, search.Units(), total, progress, [&](long long unit, std::optional<Candidate>& found) {
        return search.SearchUnit(unit, found);
      });
  if (!best) return std::nullopt;
  return BestPoints{{best->X1, best->Y1, best->X2, best->Y2, best->X3, best->Y3}, best->Error};
}

std::optional<BestCurve> FindBestCurveIn(WorkerPool& pool, const Histogram& counts, const CurveXs& xs,
                                         const YBox& box, const ProgressCallback& progress) {
  if (!CurvesExist(xs)) return std::nullopt;
  const std::optional<BestPoints> found = FindBestPointsIn(pool, counts, {xs}, box, progress);
  if (!found) return std::nullopt;
  return BestCurve{found->Points.Y1, found->Points.Y2, found->Points.Y3, found->SquaredError};
}

std::optional<BestCurve> FindBestCurve(WorkerPool& pool, const Histogram& counts, const CurveXs& xs,
                                       const ProgressCallback& progress) {
  return FindBestCurveIn(pool, counts, xs, YBox{}, progress);
}
