/*
 * Both searches turn the box of x's into an explicit list of rising triples and leave the search
 * over the y's to FindBestPointsIn; the unrestricted one passes default boxes.
 */
#include "AnyXSearch.h"

#include <algorithm>
#include <vector>

namespace {

// The triples of the box in order, each x a code.
std::vector<CurveXs> TriplesIn(const XBox& box) {
  std::vector<CurveXs> triples;
  // Computed as int, so a bound above the last code is cut to it and the counters can't wrap.
  const auto high = [&](int k) { return std::min(int{box.High[k]}, CodeCount - 1); };
  // Lows of 0 with highs 2, 2, 3 give (0,1,2), (0,1,3), (0,2,3), (1,2,3).
  for (int x1 = box.Low[0]; x1 <= high(0); ++x1)
    for (int x2 = std::max(x1 + 1, int{box.Low[1]}); x2 <= high(1); ++x2)
      for (int x3 = std::max(x2 + 1, int{box.Low[2]}); x3 <= high(2); ++x3)
        triples.push_back({static_cast<std::uint8_t>(x1), static_cast<std::uint8_t>(x2), static_cast<std::uint8_t>(x3)});
  return triples;
}

}  // namespace

std::optional<BestPoints> FindBestCurveAnyXIn(WorkerPool& pool, const Histogram& counts, const XBox& xs,
                                              const YBox& ys, const ProgressCallback& progress) {
  return FindBestPointsIn(pool, counts, TriplesIn(xs), ys, progress);
}

std::optional<BestPoints> FindBestCurveAnyX(WorkerPool& pool, const Histogram& counts, const ProgressCallback& progress) {
  return FindBestCurveAnyXIn(pool, counts, XBox{}, YBox{}, progress);
}
