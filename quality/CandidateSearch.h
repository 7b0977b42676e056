// How a search over many candidates runs: numbered work units handed out
// to every worker of the pool, each worker keeping its own best until the
// end, progress reported on the calling thread, and cancelling stopping
// the workers. The searches say only what one unit does.
#pragma once

#include <atomic>
#include <optional>
#include <vector>

#include "Progress.h"
#include "WorkerPool.h"

// Reports progress() now and then until the group's tasks end: once at the
// start, so that a caller sees the total (and can cancel) however fast the
// search ends, then every tenth of a second. EAbort when progress returns
// false; the workers must then be stopped before the group is left.
void ReportSearchProgress(TaskGroup& workers, const ProgressCallback& progress, const std::atomic<long long>& done,
                          long long total);

// Runs searchUnit(unit, best) for every unit 0..units-1 on the pool's
// workers; it offers its candidates to `best` (one per worker) and returns
// how many of the `total` candidates it covered. The least of the workers'
// bests by operator<, or none when no unit found one. With a progress
// callback, EAbort when it cancels.
template <class Candidate, class SearchUnit>
std::optional<Candidate> SearchCandidates(WorkerPool& pool, long long units, long long total,
                                          const ProgressCallback& progress, SearchUnit&& searchUnit) {
  std::atomic<long long> next{0}, done{0};
  std::atomic<bool> stop{false};
  std::vector<std::optional<Candidate>> results(pool.Size());
  {
    TaskGroup workers(pool);
    // Kept apart until the end so that the workers share no memory they
    // write often.
    for (auto& result : results)
      workers.Run([&] {
        std::optional<Candidate> best;
        for (long long unit; !stop.load(std::memory_order_relaxed) && (unit = next.fetch_add(1)) < units;)
          done.fetch_add(searchUnit(unit, best), std::memory_order_relaxed);
        result = best;
      });
    try {
      if (progress) ReportSearchProgress(workers, progress, done, total);
    } catch (...) {
      stop = true;  // before the group, leaving its scope, waits for the workers
      throw;
    }
    workers.Wait();
  }

  std::optional<Candidate> best;
  for (const auto& result : results)
    if (result && (!best || *result < *best)) best = result;
  return best;
}
