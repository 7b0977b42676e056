/*
 * Turns a histogram into running counts, sums and sums of squares, so two entries' difference
 * gives a value range's totals.
 */
#include "ValueSums.h"

namespace {

void Add(ValueSums::Below& next, const ValueSums::Below& below, std::uint64_t count, std::uint64_t value) {
  next = {below.Count + count, below.Sum + count * value, below.Squares + count * value * value};
}

}  // namespace

ValueSums::ValueSums(const Histogram& counts) : Last(256) {
  for (unsigned v = 0; v < 256; ++v) Add(Entries[v + 1], Entries[v], counts[v], v);
}

ValueSums ValueSums::OfHeldValues(const Histogram& counts) {
  ValueSums sums;
  for (unsigned v = 0; v < 256; ++v)
    if (counts[v]) {
      // Absent values take no entry: with counts only at 3 and 7, 7's entry directly follows 3's.
      Add(sums.Entries[static_cast<unsigned>(sums.Last) + 1], sums.Entries[static_cast<unsigned>(sums.Last)],
          counts[v], v);
      ++sums.Last;
    }
  return sums;
}
