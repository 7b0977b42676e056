// The code curve whose smart rounding of a histogram errs least over every
// choice of the x's among the codes, as well as of the y's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "BestCurve.h"
#include "CodeTables.h"
#include "CurveSearch.h"
#include "Histogram.h"
#include "ValueSums.h"
#include "WorkerPool.h"

struct BestPoints {
  CodePoints Points;
  std::uint64_t SquaredError = 0;
};

// The x's searched: each within its own range of codes (0-15), ends
// included; only x1 < x2 < x3 are tried.
struct XBox {
  std::array<std::uint8_t, 3> Low{0, 0, 0}, High{15, 15, 15};
};

// Among every 0 <= x1 < x2 < x3 <= 15 and every y1, y2, y3 in 0-255, the
// curve whose tables (exactly as TryMakeTables makes them; curves it
// refuses do not count) give the smart rounding of the histogram's values
// the least squared error. Ties go to the smallest x1, then x2, x3, y1, y2,
// y3. nullopt when no curve is usable. Runs on the pool's workers; the
// progress reports and cancelling are those of FindBestCurve. The counts
// must total below 2^48.
std::optional<BestPoints> FindBestCurveAnyX(WorkerPool& pool, const Histogram& counts,
                                            const ProgressCallback& progress = {});

// The same search restricted to the x's and y's in the boxes; x's above
// 15 are not tried.
std::optional<BestPoints> FindBestCurveAnyXIn(WorkerPool& pool, const Histogram& counts, const XBox& xs,
                                              const YBox& ys, const ProgressCallback& progress = {});

// Whole numbers from Low to High; none when High < Low.
struct YRange {
  int Low = 0, High = -1;
};

// Where the curves through the given x's can stay within the tables'
// range. The curve through (x1, y1), (x2, y1 - dy12), (x3, y1 - dy12 - dy23)
// is y1 plus a function of the differences alone, linear in them; so at
// each code the y1's that keep its value within -1 to 256 form a range, and
// all codes together a range too. A search walks only that range of each
// family instead of meeting its curves' faults one by one.
class UsableCurves {
public:
  // Three different codes 0-15.
  UsableCurves(std::uint8_t x1, std::uint8_t x2, std::uint8_t x3);

  // Every y1 whose curve TryMakeTables accepts, and a few around them
  // (the range is widened by more than the arithmetic's rounding); it may
  // reach outside 0-255.
  YRange Y1s(int dy12, int dy23) const;

private:
  // The curve's value at code i less y1 is Per12[i] dy12 + Per23[i] dy23.
  std::array<double, CodeCount> Per12{}, Per23{};
  double Margin = 0;
};

// The tables of one curve.
using FamilyTables = CodeTables;

// A bound below the error of many curves of a family at once, so that the
// search can pass over blocks of them. A higher y1 moves every value of a
// family's curve up alike, so every switching point, and with them every
// threshold of CodeOf and every level, lies between its values at two
// y1's for each y1 in between.
class ErrorBound {
public:
  explicit ErrorBound(const Histogram& counts);

  // At most the smart rounding's error for any tables whose switching
  // points and levels each lie between those of lower and upper (lower's
  // at most upper's, entry by entry). Equal to the error where the two
  // are the same tables.
  std::uint64_t Least(const FamilyTables& lower, const FamilyTables& upper) const;

private:
  // The squared distances of the values from..to-1 to the nearest point of
  // low..high.
  std::uint64_t Outside(int from, int to, int low, int high) const;

  ValueSums Sums;
};
