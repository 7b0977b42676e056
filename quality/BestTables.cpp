#include "BestTables.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int Values = 256;

// The first stored value that a code starting at this switching point
// takes. With ascending switching points CodeOf gives the highest code
// whose switching point is at most the value, so code j takes the values
// from its switching point up to the next one (none when the two are
// equal). Values below 8 are coded as 8: a switching point of 8 or less
// takes them all, and none can part them.
int RunStart(int switchPoint) { return switchPoint <= 8 ? 0 : switchPoint; }

// Sums over the values below each index, so that the best level of a run
// of values and its error are a few operations away.
class ValueSums {
public:
  explicit ValueSums(const Histogram& counts) {
    for (unsigned v = 0; v < Values; ++v) {
      Count[v + 1] = Count[v] + counts[v];
      Sum[v + 1] = Sum[v] + counts[v] * v;
      Squares[v + 1] = Squares[v] + counts[v] * v * v;
    }
  }

  // The smallest level of least error for the values from..to-1: the whole
  // number nearest their mean, the lower one where the mean lies half-way;
  // 0 for a run that holds no value.
  std::uint64_t Level(int from, int to) const {
    const std::uint64_t count = Count[to] - Count[from];
    if (count == 0) return 0;
    const std::uint64_t sum = Sum[to] - Sum[from];
    return sum / count + (2 * (sum % count) > count ? 1 : 0);
  }

  // The error of those values at that level. Unsigned arithmetic wraps in
  // between; the result is exact while the counts total below 2^48.
  std::uint64_t Error(int from, int to) const {
    const std::uint64_t level = Level(from, to);
    const std::uint64_t count = Count[to] - Count[from], sum = Sum[to] - Sum[from];
    return (Squares[to] - Squares[from]) - 2 * level * sum + level * level * count;
  }

private:
  std::array<std::uint64_t, Values + 1> Count{}, Sum{}, Squares{};
};

// The error of one code at its best level, by its switching point and the
// next one (Values after the last code), the next at least the first.
class CodeErrors {
public:
  explicit CodeErrors(const ValueSums& sums) : Table(Values * Row) {
    for (int from = 0; from < Values; ++from)
      for (int to = from; to <= Values; ++to) Table[from * Row + to] = sums.Error(RunStart(from), RunStart(to));
  }

  std::uint64_t operator()(int from, int to) const { return Table[from * Row + to]; }

private:
  static constexpr int Row = Values + 1;
  std::vector<std::uint64_t> Table;
};

}  // namespace

BestTables FindBestTables(const Histogram& counts) {
  const ValueSums sums(counts);
  const CodeErrors codeError(sums);

  // rest[j][t]: the least error of codes j to 15 when code j's switching
  // point is t; each later switching point is at least the one before it.
  std::vector<std::array<std::uint64_t, Values>> rest(CodeCount);
  for (int t = 0; t < Values; ++t) rest[CodeCount - 1][t] = codeError(t, Values);
  for (int j = CodeCount - 2; j >= 0; --j)
    for (int t = 0; t < Values; ++t) {
      std::uint64_t least = codeError(t, t) + rest[j + 1][t];
      for (int u = t + 1; u < Values; ++u) least = std::min(least, codeError(t, u) + rest[j + 1][u]);
      rest[j][t] = least;
    }

  // Switching point 0 is fixed; each next one is the smallest that still
  // reaches the least error, which gives the smallest tables in order.
  BestTables best;
  best.SquaredError = rest[0][0];
  for (int j = 1; j < CodeCount; ++j) {
    const int t = best.SwitchPoints[j - 1];
    int u = t;
    while (codeError(t, u) + rest[j][u] != rest[j - 1][t]) ++u;
    best.SwitchPoints[j] = static_cast<std::uint8_t>(u);
  }
  for (int j = 0; j < CodeCount; ++j) {
    const int next = j + 1 < CodeCount ? best.SwitchPoints[j + 1] : Values;
    best.CodeValues[j] = static_cast<std::uint8_t>(sums.Level(RunStart(best.SwitchPoints[j]), RunStart(next)));
  }
  return best;
}
