// The code curve whose smart rounding of a histogram errs least over every
// choice of the x's among the codes, as well as of the y's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "BestCurve.h"
#include "CurveSearch.h"
#include "Histogram.h"
#include "WorkerPool.h"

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
