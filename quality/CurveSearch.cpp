#include "CurveSearch.h"

#include <algorithm>
#include <cmath>
#include <tuple>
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

namespace {

struct Candidate {
  std::uint64_t Error;
  std::uint8_t Y1, Y2, Y3;
  bool operator<(const Candidate& other) const {
    return std::tie(Error, Y1, Y2, Y3) < std::tie(other.Error, other.Y1, other.Y2, other.Y3);
  }
};

// The y's fall into work units by y1 - y2; within a unit, into families by
// y2 - y3 that share A and B.
constexpr int Units = 511;

struct Search {
  const ErrorSums Sums;
  const CurveXs Xs;
  const YBox Box;

  // The (y1, y2) of the box with this y1 - y2, times the y3's of the box.
  long long Triples(int dy12) const {
    const int low = std::max<int>(Box.Low[0], Box.Low[1] + dy12), high = std::min<int>(Box.High[0], Box.High[1] + dy12);
    return high < low ? 0 : static_cast<long long>(high - low + 1) * (Box.High[2] - Box.Low[2] + 1);
  }

  // The curves of one unit offered to `best`; how many there were.
  long long SearchUnit(long long unit, std::optional<Candidate>& best) const {
    const int dy12 = static_cast<int>(unit) - 255;
    CodeTables tables;
    for (int dy23 = -255; dy23 <= 255; ++dy23) {
      // y2 = y3 + dy23 and y1 = y2 + dy12, each within the box.
      const int low = std::max({int{Box.Low[2]}, Box.Low[1] - dy23, Box.Low[0] - dy23 - dy12});
      const int high = std::min({int{Box.High[2]}, Box.High[1] - dy23, Box.High[0] - dy23 - dy12});
      if (high < low) continue;
      const auto y = [&](int y3) {
        return std::array{static_cast<std::uint8_t>(y3 + dy23 + dy12), static_cast<std::uint8_t>(y3 + dy23),
                          static_cast<std::uint8_t>(y3)};
      };
      const auto first = y(low);
      const CurveFamily family({Xs.X1, first[0], Xs.X2, first[1], Xs.X3, first[2]});
      for (int y3 = low; y3 <= high; ++y3) {
        const auto [y1, y2, y3Byte] = y(y3);
        if (family.Tables(y1, tables) != TableFault::None) continue;
        const Candidate candidate{Sums.SmartError(tables), y1, y2, y3Byte};
        if (!best || candidate < *best) best = candidate;
      }
    }
    return Triples(dy12);
  }
};

}  // namespace

std::optional<BestCurve> FindBestCurveIn(WorkerPool& pool, const Histogram& counts, const CurveXs& xs,
                                         const YBox& box, const ProgressCallback& progress) {
  if (!CurvesExist(xs)) return std::nullopt;
  const Search search{ErrorSums(counts), xs, box};
  long long total = 0;
  for (int unit = 0; unit < Units; ++unit) total += search.Triples(unit - 255);
  const std::optional<Candidate> best = SearchCandidates<Candidate>(
      pool, Units, total, progress, [&](long long unit, std::optional<Candidate>& found) {
        return search.SearchUnit(unit, found);
      });
  if (!best) return std::nullopt;
  return BestCurve{best->Y1, best->Y2, best->Y3, best->Error};
}

std::optional<BestCurve> FindBestCurve(WorkerPool& pool, const Histogram& counts, const CurveXs& xs,
                                       const ProgressCallback& progress) {
  return FindBestCurveIn(pool, counts, xs, YBox{}, progress);
}
