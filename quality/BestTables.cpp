#include "BestTables.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "Exceptions.h"
#include "ValueSums.h"

namespace {

constexpr int Values = 256;
// The places a code's run may end: switching points 0-255, and the end past
// the last code.
constexpr int End = Values;
constexpr int Places = Values + 1;
// The least levels a code may be asked for: 0-255, and 256 for none left.
constexpr int Bounds = Values + 1;
constexpr int LastCode = CodeCount - 1;
// No tables meet the constraints.
constexpr std::uint64_t Never = std::numeric_limits<std::uint64_t>::max();

std::uint64_t Plus(std::uint64_t a, std::uint64_t b) { return a == Never || b == Never ? Never : a + b; }

// The codes' runs of values and what the constraints let their levels be.
class Rule {
public:
  Rule(const Histogram& counts, const TableConstraints& constraints) : Sums(counts), Constraints(constraints) {}

  // The first stored value that a code starting at this switching point
  // takes. With ascending switching points the lookup gives the highest
  // code whose switching point is at most the value, so code j takes the
  // values from its switching point up to the next one (none when the two
  // are equal). Values below the floor are looked up as the floor: a
  // switching point at or below it takes them all, and none can part them.
  int RunStart(int point) const { return point <= Constraints.Floor ? 0 : point; }

  // A run that holds the value 0: the code black asks a level of 0 of.
  bool HoldsZero(int from, int to) const { return RunStart(from) == 0 && RunStart(to) > 0; }

  // The squared error of a code's run at this level; Never where the
  // constraints refuse the level to the code.
  std::uint64_t Error(int code, int from, int to, int level) const {
    if (!Allows(code, level) || (Constraints.Black && level != 0 && HoldsZero(from, to))) return Never;
    return Sums.Error(RunStart(from), RunStart(to), static_cast<std::uint64_t>(level));
  }

  // White asks a level of 255 of the last code, the code of the value 255.
  bool Allows(int code, int level) const { return !Constraints.White || code != LastCode || level == 255; }

  // The error of the values below a run's start at this level, which a
  // run's error is the difference of: Error(from, to) = Below(to) - Below(from).
  std::uint64_t Below(int point, int level) const {
    return Sums.Error(0, RunStart(point), static_cast<std::uint64_t>(level));
  }

  // The least level the next code may take after a code at this level.
  int NextLeast(int level) const { return Constraints.Rising ? level + 1 : 0; }

  bool Black() const { return Constraints.Black; }

private:
  ValueSums Sums;
  TableConstraints Constraints;
};

// Rest(j, t, m): the least error of codes j to 15 when code j's switching
// point is t and its level at least m; Never when no tables meet the
// constraints so. Code 16 stands for the end, with nothing left to err.
class RestErrors {
public:
  explicit RestErrors(const Rule& rule) : Table(static_cast<std::size_t>(CodeCount + 1) * Places * Bounds, Never) {
    for (int least = 0; least < Bounds; ++least) At(CodeCount, End, least) = 0;
    for (int code = LastCode; code >= 0; --code) Fill(rule, code);
  }

  std::uint64_t operator()(int code, int point, int least) const { return Table[Index(code, point, least)]; }

private:
  static std::size_t Index(int code, int point, int least) {
    return (static_cast<std::size_t>(code) * Places + static_cast<std::size_t>(point)) * Bounds +
           static_cast<std::size_t>(least);
  }
  std::uint64_t& At(int code, int point, int least) { return Table[Index(code, point, least)]; }

  // For each level, a run from t to u gives Below(u) + Rest(j+1, u) -
  // Below(t): the least over u >= t is kept as t falls. Under black a run
  // at a level above 0 must not hold the value 0, so the ends whose run
  // from the bottom is empty are kept apart from the rest. No sum wraps:
  // Below(u) + Rest(j+1, u) is the error of every value at some level, at
  // most 255^2 a count, and the counts total below 2^48.
  void Fill(const Rule& rule, int code) {
    std::vector<std::uint64_t> atLevel(static_cast<std::size_t>(Values) * Values, Never);
    for (int level = 0; level < Values; ++level) {
      if (!rule.Allows(code, level)) continue;
      const int next = rule.NextLeast(level);
      std::uint64_t emptyFromZero = Never, holdingZero = Never;
      const auto consider = [&](int end) {
        const std::uint64_t rest = (*this)(code + 1, end, next);
        if (rest == Never) return;
        std::uint64_t& kept = rule.RunStart(end) == 0 ? emptyFromZero : holdingZero;
        kept = std::min(kept, rule.Below(end, level) + rest);
      };
      if (code == LastCode) consider(End);
      for (int point = Values - 1; point >= 0; --point) {
        if (code != LastCode) consider(point);
        const bool zeroBarred = rule.Black() && level != 0 && rule.RunStart(point) == 0;
        const std::uint64_t least = zeroBarred ? emptyFromZero : std::min(emptyFromZero, holdingZero);
        if (least != Never) atLevel[Cell(point, level)] = least - rule.Below(point, level);
      }
    }
    for (int point = 0; point < Values; ++point)
      for (int least = Values - 1; least >= 0; --least)
        At(code, point, least) = std::min(At(code, point, least + 1), atLevel[Cell(point, least)]);
  }

  static std::size_t Cell(int point, int level) {
    return static_cast<std::size_t>(point) * Values + static_cast<std::size_t>(level);
  }

  std::vector<std::uint64_t> Table;
};

// The least error of tables whose code `code` runs from..end after the
// codes already placed, which err by before[l] when this code takes level l.
std::uint64_t Through(const Rule& rule, const RestErrors& rest, const std::vector<std::uint64_t>& before, int code,
                      int from, int end) {
  std::uint64_t least = Never;
  for (int level = 0; level < Values; ++level)
    least = std::min(least, Plus(Plus(before[static_cast<std::size_t>(level)], rule.Error(code, from, end, level)),
                                 rest(code + 1, end, rule.NextLeast(level))));
  return least;
}

// The least error of the codes placed with this one, by the level the next
// code takes: the least over this code's levels that leave it that level.
std::vector<std::uint64_t> After(const Rule& rule, const std::vector<std::uint64_t>& before, int code, int from,
                                 int end) {
  std::vector<std::uint64_t> after(Bounds, Never);
  for (int level = 0; level < Values; ++level) {
    std::uint64_t& leaving = after[static_cast<std::size_t>(rule.NextLeast(level))];
    leaving = std::min(leaving, Plus(before[static_cast<std::size_t>(level)], rule.Error(code, from, end, level)));
  }
  for (std::size_t level = 1; level < after.size(); ++level) after[level] = std::min(after[level], after[level - 1]);
  return after;
}

// Switching point 0 is fixed; each next one is the smallest that still
// reaches the least error, which gives the smallest switching points in
// order.
CodeTable ChooseSwitchPoints(const Rule& rule, const RestErrors& rest, std::uint64_t least) {
  CodeTable points{};
  std::vector<std::uint64_t> before(Bounds, 0);
  for (int code = 0; code < LastCode; ++code) {
    const int from = points[static_cast<std::size_t>(code)];
    int end = from;
    while (Through(rule, rest, before, code, from, end) != least) ++end;
    points[static_cast<std::size_t>(code) + 1] = static_cast<std::uint8_t>(end);
    before = After(rule, before, code, from, end);
  }
  return points;
}

// With the switching points chosen, each level in turn is the smallest
// that still reaches the least error.
CodeTable ChooseLevels(const Rule& rule, const CodeTable& points, std::uint64_t least) {
  const auto from = [&](int code) { return static_cast<int>(points[static_cast<std::size_t>(code)]); };
  const auto end = [&](int code) { return code == LastCode ? End : from(code + 1); };
  // rest[j][m]: the least error of codes j to 15 with code j's level at least m.
  std::vector<std::array<std::uint64_t, Bounds>> rest(CodeCount + 1);
  rest[CodeCount].fill(0);
  for (int code = LastCode; code >= 0; --code) {
    auto& row = rest[static_cast<std::size_t>(code)];
    row[Values] = Never;
    for (int level = Values - 1; level >= 0; --level)
      row[static_cast<std::size_t>(level)] =
          std::min(row[static_cast<std::size_t>(level) + 1],
                   Plus(rule.Error(code, from(code), end(code), level),
                        rest[static_cast<std::size_t>(code) + 1][static_cast<std::size_t>(rule.NextLeast(level))]));
  }
  CodeTable levels{};
  std::uint64_t spent = 0;
  int lowest = 0;
  for (int code = 0; code < CodeCount; ++code) {
    const auto& next = rest[static_cast<std::size_t>(code) + 1];
    int level = lowest;
    while (Plus(Plus(spent, rule.Error(code, from(code), end(code), level)),
                next[static_cast<std::size_t>(rule.NextLeast(level))]) != least)
      ++level;
    levels[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(level);
    spent += rule.Error(code, from(code), end(code), level);
    lowest = rule.NextLeast(level);
  }
  return levels;
}

}  // namespace

BestTables FindBestTables(const Histogram& counts, const TableConstraints& constraints) {
  const Rule rule(counts, constraints);
  const RestErrors rest(rule);
  BestTables best;
  best.Floor = constraints.Floor;
  best.SquaredError = rest(0, 0, 0);
  if (best.SquaredError == Never) throw Exception("No tables meet these constraints");
  best.SwitchPoints = ChooseSwitchPoints(rule, rest, best.SquaredError);
  best.CodeValues = ChooseLevels(rule, best.SwitchPoints, best.SquaredError);
  return best;
}

CodeTables TablesOf(const BestTables& best) {
  CodeTables tables;
  tables.SwitchPoints = best.SwitchPoints;
  tables.CodeValues = best.CodeValues;
  tables.Floor = best.Floor;
  return tables;
}
