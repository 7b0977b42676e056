/*
 * Polls a counter that the workers raise, and turns a refusal from the callback into an exception
 * that ends the wait.
 */
#include "CandidateSearch.h"

#include <chrono>

#include "Exceptions.h"

void ReportSearchProgress(TaskGroup& workers, const ProgressCallback& progress, const std::atomic<long long>& done,
                          long long total) {
  bool cancelled = !progress(0, total);
  while (!cancelled && !workers.WaitFor(std::chrono::milliseconds(100))) cancelled = !progress(done.load(), total);
  if (cancelled) throw EAbort();
}
