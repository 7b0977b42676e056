#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <cstdint>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "BestTables.h"
#include "CodeTables.h"
#include "DemoPicture.h"
#include "Exceptions.h"
#include "Figures.h"
#include "Histogram.h"
#include "ValueRounding.h"
#include "WorkBuffer.h"

namespace {

using Byte = std::uint8_t;

// The smart rounding's error the plain way: every value's level through
// the lookup itself, its squared distance counted.
std::uint64_t PlainSmartError(const Histogram& counts, const CodeTable& switchPoints, const CodeTable& codeValues) {
  CodeTables tables;
  tables.SwitchPoints = switchPoints;
  tables.CodeValues = codeValues;
  std::uint64_t error = 0;
  for (unsigned v = 0; v < 256; ++v) {
    const std::int64_t difference = std::int64_t{v} - SmartLevel(tables, static_cast<Byte>(v));
    error += counts[v] * static_cast<std::uint64_t>(difference * difference);
  }
  return error;
}

std::vector<int> HeldValues(const Histogram& counts) {
  std::vector<int> values;
  for (int v = 0; v < 256; ++v)
    if (counts[v]) values.push_back(v);
  return values;
}

// The least error of some of the held values at one level, every level
// tried, and the first level that reaches it.
std::pair<std::uint64_t, Byte> TryEveryLevel(const Histogram& counts, const std::vector<int>& values) {
  std::pair<std::uint64_t, Byte> best{std::numeric_limits<std::uint64_t>::max(), 0};
  for (int level = 0; level < 256; ++level) {
    std::uint64_t error = 0;
    for (int v : values) error += counts[v] * static_cast<std::uint64_t>((v - level) * (v - level));
    if (error < best.first) best = {error, Byte(level)};
  }
  return best;
}

void ExpectSameTables(const BestTables& found, const BestTables& expected) {
  EXPECT_EQ(found.SquaredError, expected.SquaredError);
  EXPECT_EQ(found.SwitchPoints, expected.SwitchPoints);
  EXPECT_EQ(found.CodeValues, expected.CodeValues);
}

// Ascending with SwitchPoints[0] = 0, and the lookup itself errs by the
// error claimed.
void ExpectValidTables(const Histogram& counts, const BestTables& tables) {
  EXPECT_EQ(tables.SwitchPoints[0], 0);
  EXPECT_TRUE(std::is_sorted(tables.SwitchPoints.begin(), tables.SwitchPoints.end()));
  EXPECT_EQ(PlainSmartError(counts, tables.SwitchPoints, tables.CodeValues), tables.SquaredError);
}

// ---- against every split of the held values --------------------------------

// Every way of cutting the held values into at most sixteen runs, values
// of 8 or less never parted (they all take the code of 8), each run's
// level tried over 0-255. A split's smallest tables start with switching
// points 0 for the codes it leaves empty, then one switching point just
// above the last (raised) value of each run but the last.
BestTables BestTablesBySplits(const Histogram& counts) {
  const std::vector<int> values = HeldValues(counts);
  // Units that a cut may separate: the values up to 8 form the first one.
  std::vector<std::vector<int>> units;
  for (int v : values)
    if (v > 8 || units.empty()) units.push_back({v});
    else units.back().push_back(v);
  const int n = static_cast<int>(units.size());
  std::vector<std::vector<std::pair<std::uint64_t, Byte>>> run(n, std::vector<std::pair<std::uint64_t, Byte>>(n + 1));
  for (int from = 0; from < n; ++from)
    for (int to = from + 1; to <= n; ++to) {
      std::vector<int> held;
      for (int u = from; u < to; ++u) held.insert(held.end(), units[u].begin(), units[u].end());
      run[from][to] = TryEveryLevel(counts, held);
    }

  BestTables best;
  best.SquaredError = std::numeric_limits<std::uint64_t>::max();
  if (n == 0) return BestTables{};
  for (unsigned cuts = 0; cuts < 1u << (n - 1); ++cuts) {  // bit i: a run ends after unit i
    std::vector<int> ends;
    for (int i = 0; i + 1 < n; ++i)
      if (cuts >> i & 1) ends.push_back(i + 1);
    ends.push_back(n);
    const int runs = static_cast<int>(ends.size());
    if (runs > CodeCount) continue;
    BestTables tables;
    int from = 0, code = CodeCount - runs;
    for (int to : ends) {
      const auto [error, level] = run[from][to];
      tables.SquaredError += error;
      tables.CodeValues[code] = level;
      if (from > 0) tables.SwitchPoints[code] = Byte(std::max(units[from - 1].back(), 8) + 1);
      from = to;
      ++code;
    }
    if (std::tie(tables.SquaredError, tables.SwitchPoints, tables.CodeValues) <
        std::tie(best.SquaredError, best.SwitchPoints, best.CodeValues))
      best = tables;
  }
  return best;
}

// Random histograms of 1 to 20 held values, some below 8 and many close
// together with small counts, so that more values than codes, runs that
// must take the values below 8, and ties between splits all occur.
TEST(FindBestTables, EqualsTheBestSplitOfTheHeldValues) {
  std::mt19937 random(17);
  std::uniform_int_distribution<int> size(1, 20), count(1, 3), low(0, 12), offset(0, 40);
  for (int n = 0; n < 120; ++n) {
    Histogram counts{};
    const int distinct = size(random), base = n % 3 == 0 ? 0 : offset(random) * 5;
    for (int i = 0; i < distinct; ++i) {
      const int v = i % 4 == 0 ? low(random) : std::min(255, base + offset(random));
      counts[v] = static_cast<std::uint64_t>(count(random));
    }
    SCOPED_TRACE(n);
    const BestTables found = FindBestTables(counts);
    ExpectSameTables(found, BestTablesBySplits(counts));
    ExpectValidTables(counts, found);
  }
}

// ---- against the lookup itself ---------------------------------------------

// Calls visit with every ascending table of switching points whose entries
// are drawn from the alphabet (ascending, its first 0), in order; index 0
// stays 0.
template <class Visit>
void ForEveryAscendingTable(const std::vector<int>& alphabet, Visit visit) {
  std::vector<int> letter(CodeCount, 0);  // switchPoints[j] = alphabet[letter[j]]
  for (;;) {
    CodeTable switchPoints{};
    for (int j = 0; j < CodeCount; ++j) switchPoints[j] = Byte(alphabet[letter[j]]);
    visit(switchPoints);
    int j = CodeCount - 1;
    while (j > 0 && letter[j] == static_cast<int>(alphabet.size()) - 1) --j;
    if (j == 0) return;
    ++letter[j];
    for (int k = j + 1; k < CodeCount; ++k) letter[k] = letter[j];
  }
}

// Every ascending table of switching points drawn from 0 and the values
// just above each held raised value, coded by CodeOf itself; each code's
// level tried over 0-255. Lowering every switching point to one above the
// highest held raised value below it keeps the order and every held
// value's code and gives smaller tables: so the smallest best tables are
// among these, and the first best one in order is the answer.
BestTables BestTablesByLookup(const Histogram& counts) {
  const std::vector<int> values = HeldValues(counts);
  std::vector<int> alphabet{0};
  for (int v : values) alphabet.push_back(std::max(v, 8) + 1);
  alphabet.erase(std::unique(alphabet.begin(), alphabet.end()), alphabet.end());
  std::erase_if(alphabet, [](int point) { return point > 255; });

  BestTables best;
  best.SquaredError = std::numeric_limits<std::uint64_t>::max();
  ForEveryAscendingTable(alphabet, [&](const CodeTable& switchPoints) {
    std::vector<std::vector<int>> coded(CodeCount);
    for (int v : values) coded[CodeOf(switchPoints, Byte(std::max(v, 8)))].push_back(v);
    BestTables tables{switchPoints, {}, 0};
    for (int code = 0; code < CodeCount; ++code) {
      const auto [error, level] = TryEveryLevel(counts, coded[code]);
      tables.SquaredError += error;
      tables.CodeValues[code] = level;
    }
    if (tables.SquaredError < best.SquaredError) best = tables;
  });
  return best;
}

TEST(FindBestTables, EqualsTheBestOfEveryLookupOnAFewValues) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::uint64_t>> values;
  };
  const Case cases[] = {
      {"BelowEightShareACode", {{0, 2}, {3, 1}, {7, 4}, {40, 1}, {41, 1}}},
      {"EightAndNineApart", {{2, 1}, {8, 3}, {9, 3}, {200, 2}}},
      {"NineAloneAboveLowValues", {{5, 5}, {9, 1}, {10, 1}, {255, 1}}},
      {"TopValueAndNoLowOnes", {{100, 1}, {101, 1}, {254, 2}, {255, 2}}},
      {"HalfWayMeans", {{0, 1}, {1, 1}, {7, 1}, {8, 1}, {30, 1}, {31, 1}}},
      {"OneValue", {{128, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Histogram counts{};
    for (auto [v, count] : c.values) counts[v] = count;
    const BestTables found = FindBestTables(counts);
    ExpectSameTables(found, BestTablesByLookup(counts));
    ExpectValidTables(counts, found);
  }
}

// ---- beside the sixteen-level optimum -------------------------------------

Histogram DemoHistogram() {
  WorkBuffer picture(513);
  FillDemoPicture(picture.Rows());
  return CountChannels(picture.Rows()).Pooled();
}

TEST(FindBestTables, ReachesSixteenLevelsUnlessValuesBelowEightMustPart) {
  const Histogram demo = DemoHistogram();
  // The demo's values moved up by 8: none is left below 8, so no map to
  // sixteen levels does better than some tables.
  Histogram raised{};
  for (int v = 0; v + 8 < 256; ++v) raised[v + 8] = demo[v];
  const BestTables onRaised = FindBestTables(raised);
  ExpectValidTables(raised, onRaised);
  EXPECT_EQ(onRaised.SquaredError, LeastLevelsError(raised));

  // Sixteen held values, two of them below 8: sixteen free levels round
  // every one exactly, the tables must give 0 and 6 one level, 3 at best.
  Histogram dark{};
  dark[0] = dark[6] = 100;
  for (int v = 20; v <= 150; v += 10) dark[v] = 1;
  ASSERT_EQ(LeastLevelsError(dark), 0u);
  const BestTables onDark = FindBestTables(dark);
  ExpectValidTables(dark, onDark);
  EXPECT_EQ(onDark.SquaredError, 2u * 100 * 3 * 3);

  // On the demo picture the best tables beat the default curve's.
  const BestTables onDemo = FindBestTables(demo);
  ExpectValidTables(demo, onDemo);
  EXPECT_GE(onDemo.SquaredError, LeastLevelsError(demo));
  const CodeTables byDefault = MakeTables({0, 0, 10, 198, 15, 252});
  EXPECT_LT(onDemo.SquaredError, PlainSmartError(demo, byDefault.SwitchPoints, byDefault.CodeValues));
}

TEST(FindBestTables, NoValuesGiveTheSmallestTables) {
  const BestTables none = FindBestTables(Histogram{});
  ExpectSameTables(none, BestTables{});
}

// ---- under a panel's constraints --------------------------------------------

// Every choice of black, white and rising, under both floors.
std::vector<TableConstraints> EveryChoice() {
  std::vector<TableConstraints> choices;
  for (std::uint8_t floor : {8, 0})
    for (int bits = 0; bits < 8; ++bits)
      choices.push_back({.Black = (bits & 1) != 0, .White = (bits & 2) != 0, .Rising = (bits & 4) != 0, .Floor = floor});
  return choices;
}

std::string Named(const TableConstraints& c) {
  return std::string(c.Black ? "black " : "") + (c.White ? "white " : "") + (c.Rising ? "rising " : "") + "floor " +
         std::to_string(c.Floor);
}

// The code of a value by the lookup with a floor.
int CodeUnder(const CodeTable& switchPoints, std::uint8_t floor, int value) {
  return CodeOf(switchPoints, Byte(std::max(value, int{floor})));
}

// The error of the lookup with the tables' floor, value by value.
std::uint64_t ErrorUnder(const Histogram& counts, const BestTables& tables) {
  std::uint64_t error = 0;
  for (int v = 0; v < 256; ++v) {
    const std::int64_t difference = v - tables.CodeValues[CodeUnder(tables.SwitchPoints, tables.Floor, v)];
    error += counts[v] * static_cast<std::uint64_t>(difference * difference);
  }
  return error;
}

// Ascending switching points from 0, the lookup's error claimed, and each
// constraint met.
void ExpectTablesMeet(const Histogram& counts, const BestTables& tables, const TableConstraints& c) {
  EXPECT_EQ(tables.Floor, c.Floor);
  EXPECT_EQ(tables.SwitchPoints[0], 0);
  EXPECT_TRUE(std::is_sorted(tables.SwitchPoints.begin(), tables.SwitchPoints.end()));
  EXPECT_EQ(ErrorUnder(counts, tables), tables.SquaredError);
  if (c.Black) {
    EXPECT_EQ(tables.CodeValues[CodeUnder(tables.SwitchPoints, c.Floor, 0)], 0);
  }
  if (c.White) {
    EXPECT_EQ(tables.CodeValues[CodeUnder(tables.SwitchPoints, c.Floor, 255)], 255);
  }
  if (c.Rising) {
    EXPECT_EQ(std::adjacent_find(tables.CodeValues.begin(), tables.CodeValues.end(), std::greater_equal<>()),
              tables.CodeValues.end());
  }
  // The smallest switching points give a code that no value takes the
  // switching point of the code above it.
  std::array<bool, CodeCount> taken{};
  for (int v = 0; v < 256; ++v) taken[CodeUnder(tables.SwitchPoints, c.Floor, v)] = true;
  for (int code = 0; code + 1 < CodeCount; ++code) {
    if (!taken[code]) {
      EXPECT_EQ(tables.SwitchPoints[code], tables.SwitchPoints[code + 1]) << "code " << code;
    }
  }
}

// The smallest levels of least error for switching points given, the
// codes' levels tried over 0-255: code by code from the last, the least
// error of the codes from there by the level of the first of them.
BestTables BestLevelsFor(const Histogram& counts, const CodeTable& switchPoints, const TableConstraints& c) {
  constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::vector<int>> coded(CodeCount);
  for (int v : HeldValues(counts)) coded[CodeUnder(switchPoints, c.Floor, v)].push_back(v);
  const int codeOfBlack = CodeUnder(switchPoints, c.Floor, 0), codeOfWhite = CodeUnder(switchPoints, c.Floor, 255);
  const auto error = [&](int code, int level) {
    if ((c.Black && code == codeOfBlack && level != 0) || (c.White && code == codeOfWhite && level != 255)) return never;
    std::uint64_t sum = 0;
    for (int v : coded[code]) sum += counts[v] * static_cast<std::uint64_t>((v - level) * (v - level));
    return sum;
  };
  // rest[code][level]: codes from `code` on, the first at `level`;
  // fromLevel[code][level]: the same, the first at `level` or above.
  // On the stack: allocated afresh for each of some 370,000 tables, they
  // cost a tenth of the time under AddressSanitizer.
  std::array<std::array<std::uint64_t, 256>, CodeCount> rest;
  std::array<std::array<std::uint64_t, 257>, CodeCount + 1> fromLevel;
  fromLevel[CodeCount].fill(0);
  for (int code = CodeCount - 1; code >= 0; --code) {
    fromLevel[code][256] = never;
    for (int level = 255; level >= 0; --level) {
      const std::uint64_t own = error(code, level), after = fromLevel[code + 1][c.Rising ? level + 1 : 0];
      rest[code][level] = own == never || after == never ? never : own + after;
      fromLevel[code][level] = std::min(fromLevel[code][level + 1], rest[code][level]);
    }
  }
  BestTables tables{switchPoints, {}, never, c.Floor};
  tables.SquaredError = fromLevel[0][0];
  if (tables.SquaredError == never) return tables;
  std::uint64_t spent = 0;
  for (int code = 0, lowest = 0; code < CodeCount; ++code) {
    int level = lowest;
    while (rest[code][level] == never || spent + rest[code][level] != tables.SquaredError) ++level;
    tables.CodeValues[code] = Byte(level);
    spent += error(code, level);
    lowest = c.Rising ? level + 1 : 0;
  }
  return tables;
}

// Every ascending table of switching points drawn from 0, one above the
// floor and one above each held value looked up, in order; the best levels
// of each. Lowering each switching point to the highest of these at or
// below it keeps every held value's code and the code of 0, so the
// smallest best tables are among them, and the first best one is the answer.
BestTables BestTablesByEveryLookup(const Histogram& counts, const TableConstraints& c) {
  std::vector<int> alphabet{0, c.Floor + 1};
  for (int v : HeldValues(counts)) alphabet.push_back(std::max(v, int{c.Floor}) + 1);
  std::sort(alphabet.begin(), alphabet.end());
  alphabet.erase(std::unique(alphabet.begin(), alphabet.end()), alphabet.end());
  std::erase_if(alphabet, [](int point) { return point > 255; });

  BestTables best;
  best.SquaredError = std::numeric_limits<std::uint64_t>::max();
  ForEveryAscendingTable(alphabet, [&](const CodeTable& switchPoints) {
    const BestTables tables = BestLevelsFor(counts, switchPoints, c);
    if (tables.SquaredError < best.SquaredError) best = tables;
  });
  return best;
}

TEST(FindBestTables, UnderEveryChoiceOfConstraintsEqualsTheBestOfEveryLookup) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::uint64_t>> values;
  };
  const Case cases[] = {
      {"BelowEightAndJustAbove", {{3, 2}, {9, 1}, {200, 3}}},
      {"BlackAndWhiteHeld", {{0, 1}, {128, 5}, {255, 1}}},
      {"DarkPairAndALightOne", {{5, 1}, {6, 1}, {250, 4}}},
      {"ThreeGreysNeitherEnd", {{100, 1}, {101, 1}, {102, 1}}},
      {"NearWhiteAndNearBlack", {{1, 2}, {254, 3}, {255, 1}}},
      {"EightNineTen", {{8, 1}, {9, 1}, {10, 1}}},
  };
  for (const Case& test : cases) {
    Histogram counts{};
    for (auto [v, count] : test.values) counts[v] = count;
    for (const TableConstraints& c : EveryChoice()) {
      SCOPED_TRACE(std::string(test.name) + ", " + Named(c));
      const BestTables found = FindBestTables(counts, c);
      const BestTables expected = BestTablesByEveryLookup(counts, c);
      ExpectSameTables(found, expected);
      EXPECT_EQ(found.Floor, c.Floor);
      ExpectTablesMeet(counts, found, c);
    }
  }
}

// On pictures, more than sixteen values: every choice is met, and each
// constraint added can only cost.
TEST(FindBestTables, MeetsEveryChoiceOfConstraintsOnPictures) {
  Histogram few{};  // four greys: rising must spread twelve codes no value takes
  few[40] = 50, few[41] = 7, few[90] = 3, few[91] = 30;
  const Histogram histograms[] = {DemoHistogram(), few};
  for (const Histogram& counts : histograms)
    for (const TableConstraints& c : EveryChoice()) {
      SCOPED_TRACE(Named(c));
      const BestTables found = FindBestTables(counts, c);
      ExpectTablesMeet(counts, found, c);
      const BestTables looser = FindBestTables(counts, {.Black = false, .White = c.White, .Rising = c.Rising, .Floor = c.Floor});
      EXPECT_LE(looser.SquaredError, found.SquaredError);
      const BestTables notRising = FindBestTables(counts, {.Black = c.Black, .White = c.White, .Rising = false, .Floor = c.Floor});
      EXPECT_LE(notRising.SquaredError, found.SquaredError);
    }
}

// Without a floor the lookup parts any values, and the tables reach what
// any sixteen levels can.
TEST(FindBestTables, WithoutAFloorReachTheSixteenLevelOptimum) {
  Histogram dark{};
  dark[0] = dark[6] = 100;
  for (int v = 20; v <= 150; v += 10) dark[v] = 1;
  const Histogram histograms[] = {DemoHistogram(), dark};
  for (const Histogram& counts : histograms) {
    const BestTables found = FindBestTables(counts, {.Floor = 0});
    ExpectTablesMeet(counts, found, {.Floor = 0});
    EXPECT_EQ(found.SquaredError, LeastLevelsError(counts));
  }
  // With the floor of 8 the two darkest values share a code.
  EXPECT_EQ(FindBestTables(dark, {.Floor = 0}).SquaredError, 0u);
  EXPECT_EQ(FindBestTables(dark).SquaredError, 2u * 100 * 3 * 3);
}

// Two greys under all three constraints, worked out by hand. The code of
// 0 takes level 0, so under rising it is code 0, and a switching point of
// 8 or less would give 0 to code 1 too: code 1 starts at 9. The codes no
// value takes come next, at the smallest rising levels; then 100 and 200
// each at its own level, and code 15, at 255, above 200.
TEST(FindBestTables, TwoGreysUnderAllThreeConstraints) {
  Histogram counts{};
  counts[100] = 2;
  counts[200] = 1;
  const TableConstraints all{.Black = true, .White = true, .Rising = true};
  const BestTables found = FindBestTables(counts, all);
  ExpectTablesMeet(counts, found, all);
  EXPECT_EQ(found.SquaredError, 0u);
  EXPECT_EQ(found.SwitchPoints, (CodeTable{0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 101, 201}));
  EXPECT_EQ(found.CodeValues, (CodeTable{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 100, 200, 255}));
  // Without them, the empty codes lie at the bottom with level 0.
  const BestTables free = FindBestTables(counts);
  EXPECT_EQ(free.SwitchPoints, (CodeTable{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 101}));
  EXPECT_EQ(free.CodeValues, (CodeTable{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 200}));
}

TEST(FindBestTables, BlackAndWhiteUnderTheHighestFloorCannotBeMet) {
  Histogram counts{};
  counts[128] = 1;
  try {
    FindBestTables(counts, {.Black = true, .White = true, .Floor = 255});
    FAIL() << "no tables meet black and white when every value takes one code";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "No tables meet these constraints");
  }
  EXPECT_EQ(FindBestTables(counts, {.Black = true, .Floor = 255}).CodeValues[15], 0);
}

}  // namespace
