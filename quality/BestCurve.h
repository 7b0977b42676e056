// The code curve whose smart rounding of a histogram errs least, for given
// x's, found among all 256^3 choices of the y's.
#pragma once

#include <cstdint>
#include <optional>

#include "CodeTables.h"
#include "Histogram.h"
#include "Progress.h"
#include "WorkerPool.h"

// The x's of the three points, each 0 to 255: what the search keeps.
struct CurveXs {
  std::uint8_t X1 = 0, X2 = 0, X3 = 0;
};

// The three points of a curve a search found, and its error.
struct BestPoints {
  CodePoints Points;
  std::uint64_t SquaredError = 0;
};

struct BestCurve {
  std::uint8_t Y1 = 0, Y2 = 0, Y3 = 0;
  std::uint64_t SquaredError = 0;
};

// Among all y1, y2, y3 in 0-255 the curve through (x1,y1), (x2,y2), (x3,y3)
// whose tables (exactly as TryMakeTables makes them; curves it refuses do
// not count) give the smart rounding of the histogram's values the least
// squared error. Ties go to the smallest y1, then y2, then y3. nullopt when
// no y's give tables for these x's. The work runs on every worker of the
// pool; the calling thread reports progress, and when progress cancels,
// raises EAbort after the workers stopped. The counts must total below
// 2^48.
std::optional<BestCurve> FindBestCurve(WorkerPool& pool, const Histogram& counts, const CurveXs& xs,
                                       const ProgressCallback& progress = {});
