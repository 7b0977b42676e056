// The parts of the best-curve search, named so that the tests can hold each
// one against the plain steps: the tables of a family of curves, the error
// of the smart rounding from histogram sums, and the search over a box of
// y's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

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

// FindBestCurve restricted to the y's in the box.
std::optional<BestCurve> FindBestCurveIn(WorkerPool& pool, const Histogram& counts, const CurveXs& xs,
                                         const YBox& box, const ProgressCallback& progress = {});
