// The best-curve search and its parts, named so that the tests can hold
// each one against the plain steps: the tables of a family of curves, the
// error of the smart rounding from histogram sums, where a family's curves
// can be usable, a bound below the error of many curves at once, and the
// search over triples of x's and a box of y's that they make fast.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "BestCurve.h"
#include "CodeTables.h"
#include "Extended.h"
#include "Histogram.h"
#include "ValueSums.h"

// Whether any y's give a curve through these x's: the fit divides by a
// number that depends on the x's alone.
bool CurvesExist(const CurveXs& xs);

// The curves through the x's of `points` whose y's differ as those of
// `points` do. A and B depend on the differences alone, so they and the
// curve values without C are worked out once; C depends on y1 besides.
// Tables() gives what TryMakeTables gives for (x1,y1), (x2,y1-dy12),
// (x3,y1-dy12-dy23), the curve included: a value is taken in double precision when it lies
// clearly between two whole numbers, and is computed exactly as
// TryMakeSwitchPoints does only when it lies within rounding distance of
// one, where the truncation could go either way.
class CurveFamily {
public:
  // The x's must give curves (CurvesExist).
  explicit CurveFamily(const CodePoints& points);

  // After a fault the tables mean nothing.
  TableFault Tables(std::uint8_t y1, CodeTables& tables) const;

private:
  double A = 0, B = 0;                      // the family's own
  std::array<Extended, CodeCount> Value{};  // i^2 A + i B, rounded once, as CurveValue has it before C
  std::array<double, CodeCount> Near{};     // the same to the nearest double
  double Largest = 0;                       // the largest |Near|
  Extended FirstSquareA = 0, FirstB = 0;    // x1^2 A (rounded) and x1 B (exact), C's steps
};

// For each code j, the least value whose code by CodeOf is at least j
// (index 0 is 0). Whatever the switching points, ascending or not, the
// code never falls as the value rises, so code j takes the values from
// threshold j up to threshold j+1.
CodeTable CodeThresholds(const CodeTable& switchPoints);

// Sums over a histogram that give the error of a rounding whose codes each
// take a run of values, in a few operations per code.
class ErrorSums {
public:
  explicit ErrorSums(const Histogram& counts);

  // The squared error of the smart rounding by these tables: the code of
  // max(v, 8) by CodeOf, its level from codeValues, against v.
  std::uint64_t SmartError(const CodeTables& tables) const;

private:
  ValueSums Sums;
};

// The y's searched: each within its own range, ends included.
struct YBox {
  std::array<std::uint8_t, 3> Low{0, 0, 0}, High{255, 255, 255};
};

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
  // Three different x's.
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

// The one search: among the curves through each triple of x's in turn
// (each three different x's, 0-255) and the y's in the box, the one whose
// smart rounding errs least. Ties go to the smallest x1, then x2, x3, y1,
// y2, y3. Each family's curves are walked only where they can be
// usable, in blocks that are passed over where the bound shows that none
// can beat the best found yet. Progress and cancelling as FindBestCurve.
std::optional<BestPoints> FindBestPointsIn(WorkerPool& pool, const Histogram& counts,
                                           const std::vector<CurveXs>& triples, const YBox& ys,
                                           const ProgressCallback& progress = {});

// FindBestCurve restricted to the y's in the box.
std::optional<BestCurve> FindBestCurveIn(WorkerPool& pool, const Histogram& counts, const CurveXs& xs,
                                         const YBox& box, const ProgressCallback& progress = {});
