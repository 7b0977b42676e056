#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "CodeChart.h"
#include "CodeTables.h"
#include "Controls.h"
#include "Forms.h"

namespace {

constexpr std::uint32_t White = 0xFFFFFF, Black = 0, Blue = 0x0000FF, Grid = 0xE0E0FF;
constexpr std::uint32_t EvenBar = 0xFFE000, OddBar = 0xFFB000;

// The chart on a real paint box, from the tables "make tables" left.
class CodeChart : public ::testing::Test {
protected:
  void SetUp() override {
    Application->CreateForm(Form);
    Area = new TPaintBox(Form, 513, 513);
  }
  void TearDown() override { Application->DestroyForms(); }

  void Draw(const CodePoints& points) {
    Tables = MakeTables(points);
    Redraw();
  }
  void Redraw() { DrawCodeChart(Area->Canvas(), Tables); }
  std::uint32_t At(int x, int y) const { return Area->Rows().Row(y)[x] & 0xFFFFFF; }

  // The colour of a pixel from background, bars and grid alone, with the
  // code of a column as the highest code whose switching point is at most
  // the column's value.
  std::uint32_t Underneath(int x, int y) const {
    if (x % 20 == 0 && x <= 500) return x % 100 == 0 ? Blue : Grid;
    if (y % 32 == 0) return Grid;
    if (x == 512) return White;
    int code = 0;
    for (int j = 1; j < 16; ++j)
      if (Tables.SwitchPoints[j] <= x / 2) code = j;
    return y >= 513 - 32 * code ? (code & 1 ? OddBar : EvenBar) : White;
  }

  // Every pixel is what lies underneath, or black: the curve or a label.
  std::set<std::pair<int, int>> BlackOverlay() const {
    std::set<std::pair<int, int>> black;
    for (int y = 0; y < 513; ++y)
      for (int x = 0; x < 513; ++x) {
        const std::uint32_t pixel = At(x, y);
        if (pixel == Underneath(x, y)) continue;
        EXPECT_EQ(pixel, Black) << "(" << x << ", " << y << ")";
        black.emplace(x, y);
      }
    return black;
  }

  static bool InLabelCell(int x, int y) {
    const bool codeLabel = x >= 5 && x < 25 && (y + 16) % 32 < 16;  // 16 rows above each code line
    const bool valueLabel = y >= 490 && y < 506 && x % 100 >= 5 && x % 100 < 35 && x > 100 && x < 440;
    return codeLabel || valueLabel;
  }

  TForm* Form = nullptr;
  TPaintBox* Area = nullptr;
  CodeTables Tables;  // all zero, as before any "make tables"
};

TEST_F(CodeChart, DefaultPointsGiveBarsGridCurveAndLabels) {
  Draw({0, 0, 10, 198, 15, 252});

  // Spot checks of the bars and grid named for the default tables.
  EXPECT_EQ(At(49, 511), White);
  EXPECT_EQ(At(51, 481), OddBar);
  EXPECT_EQ(At(70, 479), White);
  EXPECT_EQ(At(99, 449), EvenBar);
  EXPECT_EQ(At(511, 33), OddBar);
  EXPECT_EQ(At(120, 300), Grid);
  EXPECT_EQ(At(200, 100), Blue);
  EXPECT_EQ(At(512, 100), White);
  EXPECT_EQ(At(512, 96), Grid);

  const auto black = BlackOverlay();
  const std::pair<int, int> corners[] = {{50, 480},  {98, 448},  {144, 416}, {187, 384}, {228, 352},
                                         {266, 320}, {302, 288}, {336, 256}, {367, 224}, {396, 192},
                                         {422, 160}, {446, 128}, {468, 96},  {487, 64}};
  for (auto corner : corners) EXPECT_TRUE(black.count(corner)) << corner.first << "," << corner.second;
  EXPECT_FALSE(black.count({504, 32})) << "the last end point is left out";
  EXPECT_TRUE(black.count({503, 33}) || black.count({504, 33}) || black.count({503, 34}));
  EXPECT_TRUE(black.count({0, 512})) << "the curve starts at the foot of code 0";
  // The labels: "0" above the baseline, "15" at the top, "150" at (305, 490).
  int zeroLabel = 0, fifteenLabel = 0, valueLabel = 0;
  for (auto [x, y] : black) {
    zeroLabel += x >= 5 && x < 25 && y >= 496 && y < 512;
    fifteenLabel += x >= 5 && x < 25 && y >= 16 && y < 32;
    valueLabel += x >= 305 && x < 335 && y >= 490 && y < 506;
  }
  EXPECT_GT(zeroLabel, 5);
  EXPECT_GT(fifteenLabel, 10);
  EXPECT_GT(valueLabel, 15);
}

TEST_F(CodeChart, LabelsAreTransparentOverBarsAndGrid) {
  Draw({0, 0, 10, 198, 15, 252});
  Tables.SwitchPoints = {};  // all code 15: the label of code 1 lies on orange bars
  Redraw();
  int ink = 0, bar = 0;
  for (int y = 464; y < 480; ++y)
    for (int x = 6; x < 16; ++x) {
      ink += At(x, y) == Black;
      bar += At(x, y) == OddBar;
    }
  EXPECT_GT(ink, 5);
  EXPECT_GT(bar, 60);
  EXPECT_EQ(ink + bar, 160) << "no pixel of the cell is white";
}

TEST_F(CodeChart, AllZeroTablesGiveOneBlockOfOddBarsAndAVerticalCurve) {
  Tables = {};
  Redraw();
  const auto black = BlackOverlay();
  for (int y = 33; y <= 512; ++y) EXPECT_TRUE(black.count({0, y})) << "row " << y;
  EXPECT_EQ(At(0, 32), Blue);
  for (auto [x, y] : black)
    EXPECT_TRUE(x == 0 || InLabelCell(x, y)) << "stray black pixel (" << x << ", " << y << ")";
  EXPECT_EQ(At(311, 33), OddBar);
  EXPECT_EQ(At(311, 31), White);
}

TEST_F(CodeChart, RiseAndFallTablesDrawTheCodesOfTheFourProbes) {
  Draw({0, 0, 5, 200, 15, 100});
  const struct {
    int column, code;
  } cases[] = {{199, 2}, {401, 5}, {477, 7}, {479, 15}, {511, 15}};
  for (const auto& c : cases) {
    EXPECT_EQ(At(c.column, 513 - 32 * c.code), c.code & 1 ? OddBar : EvenBar) << c.column;
    if (c.code < 15) {
      EXPECT_EQ(At(c.column, 511 - 32 * c.code), White) << c.column;
    }
  }
}

// A code's share as its row says it: none and all exactly, the rest to a
// tenth of a percent, with what rounds to none or all told apart from them.
TEST(ChartValues, SharesReadToATenthOfAPercent) {
  const struct {
    std::uint64_t count, total;
    const char* text;
  } shares[] = {{0, 10, "0%"},         {10, 10, "100%"},        {1, 100000, "<0.1%"},
                {6, 10000, "0.1%"},    {1234, 10000, "12.3%"},  {1, 3, "33.3%"},
                {99999, 100000, ">99.9%"}, {9994, 10000, "99.9%"}};
  for (const auto& share : shares) EXPECT_EQ(ShareText(share.count, share.total), share.text) << share.count;
}

// A code's share counts the values its lookup gives it, the floor's raise
// included: with a switching point of 6 for code 1, a dark value below it is
// code 1's under the floor of 8 and code 0's under none.
TEST(ChartValues, EachCodeCountsTheValuesTheLookupGivesIt) {
  CodeTables tables = MakeTables({0, 0, 10, 66, 15, 100});
  ASSERT_EQ(tables.SwitchPoints[1], 6);
  ChannelCounts values{};
  values[3] = 5;
  EXPECT_EQ(ValuesOfCodes(tables, values)[1], 5u);
  EXPECT_EQ(ValuesOfCodes(tables, values)[0], 0u);
  tables.Floor = 0;
  EXPECT_EQ(ValuesOfCodes(tables, values)[0], 5u);
  EXPECT_EQ(ValuesOfCodes(tables, values)[1], 0u);
}

// The histogram's columns: the tallest bin reaches the top of the chart, any
// counted value shows at least a row, and none shows nothing.
TEST(ChartValues, ColumnsScaleToTheTallestBin) {
  const struct {
    std::uint64_t count, tallest;
    int rows;
  } columns[] = {{0, 7, 0}, {7, 7, 512}, {1, 1000000, 1}, {1, 2, 256}, {2, 3, 341}};
  for (const auto& column : columns) EXPECT_EQ(ValuesHeight(column.count, column.tallest), column.rows) << column.count;
}

}  // namespace
