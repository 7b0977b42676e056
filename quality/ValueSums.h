// Running sums over a histogram: the count, sum and sum of squares of the
// values below each index, so that the error of one level for a run of
// values is a few operations away. Every search for levels or tables
// builds on these.
#pragma once

#include <array>
#include <cstdint>

#include "Histogram.h"

class ValueSums {
public:
  struct Below {
    std::uint64_t Count = 0, Sum = 0, Squares = 0;
  };

  // Index v stands for the value v: entry v sums the values 0 to v-1.
  explicit ValueSums(const Histogram& counts);
  // Index i stands for the i-th value that has a count: runs of empty
  // values between them fall away, and entry i sums the first i of them.
  static ValueSums OfHeldValues(const Histogram& counts);

  // The last index: 256, or the number of values held.
  int Size() const { return Last; }
  const Below& operator[](int index) const { return Entries[static_cast<unsigned>(index)]; }

  // The squared error of the values from..to-1 at this level. Unsigned
  // arithmetic wraps in between; the result is exact while the counts
  // total below 2^48.
  std::uint64_t Error(int from, int to, std::uint64_t level) const {
    const Below &first = (*this)[from], &end = (*this)[to];
    return (end.Squares - first.Squares) - 2 * level * (end.Sum - first.Sum) + level * level * (end.Count - first.Count);
  }

  // The smallest level of least error for the values from..to-1: the whole
  // number nearest their mean, the lower one where the mean lies half-way
  // (both err alike there); 0 for a run that holds no value.
  std::uint64_t BestLevel(int from, int to) const {
    const std::uint64_t count = (*this)[to].Count - (*this)[from].Count;
    if (count == 0) return 0;
    const std::uint64_t sum = (*this)[to].Sum - (*this)[from].Sum;
    return sum / count + (2 * (sum % count) > count ? 1 : 0);
  }

  std::uint64_t LeastError(int from, int to) const { return Error(from, to, BestLevel(from, to)); }

private:
  ValueSums() = default;

  std::array<Below, 257> Entries{};
  int Last = 0;
};
