#include "BestTables.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ValueSums.h"

namespace {

constexpr int Values = 256;

// The first stored value that a code starting at this switching point
// takes. With ascending switching points CodeOf gives the highest code
// whose switching point is at most the value, so code j takes the values
// from its switching point up to the next one (none when the two are
// equal). Values below 8 are coded as 8: a switching point of 8 or less
// takes them all, and none can part them.
int RunStart(int switchPoint) { return switchPoint <= 8 ? 0 : switchPoint; }

// The error of one code at its best level, by its switching point and the
// next one (Values after the last code), the next at least the first.
class CodeErrors {
public:
  explicit CodeErrors(const ValueSums& sums) : Table(Values * Row) {
    for (int from = 0; from < Values; ++from)
      for (int to = from; to <= Values; ++to) Table[from * Row + to] = sums.LeastError(RunStart(from), RunStart(to));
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
    best.CodeValues[j] = static_cast<std::uint8_t>(sums.BestLevel(RunStart(best.SwitchPoints[j]), RunStart(next)));
  }
  return best;
}
