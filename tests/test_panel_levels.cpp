// Tables from a panel's own levels: the nearest level by a brute-force
// reference, ties to the lower code, no floor, and light read as levels.
#include <gtest/gtest.h>

#include <cstdlib>

#include "LinearLight.h"
#include "PanelLevels.h"
#include "ValueRounding.h"

namespace {

// Every code's distance looked at; the first of the nearest wins.
int NearestByHand(const CodeTable& levels, int v, NearestIn nearest) {
  const auto light = [&](int value) {
    return nearest == NearestIn::LinearLight ? int{LinearOf(static_cast<std::uint8_t>(value))} : value;
  };
  int best = 0;
  for (int code = 0; code < CodeCount; ++code)
    if (std::abs(light(v) - light(levels[code])) < std::abs(light(v) - light(levels[best]))) best = code;
  return best;
}

TEST(PanelLevels, EveryValueTakesTheCodeOfItsNearestLevelTiesToTheLowerCode) {
  const struct {
    const char* name;
    CodeTable levels;
  } panels[] = {
      {"e-paper, measured and uneven, black at 3", {3, 9, 20, 24, 40, 41, 70, 90, 120, 130, 150, 180, 200, 222, 240, 250}},
      {"repeated levels in the middle", {0, 10, 10, 10, 30, 31, 31, 60, 100, 100, 140, 180, 200, 220, 240, 255}},
      {"even distances: every midpoint a tie", {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},
      {"all one level", {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128}},
      {"TFT, 17 a step", {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}},
  };
  for (const auto& panel : panels)
    for (NearestIn nearest : {NearestIn::Values, NearestIn::LinearLight}) {
      SCOPED_TRACE(std::string(panel.name) + (nearest == NearestIn::LinearLight ? ", linear" : ""));
      const CodeTables tables = TablesFromLevels(panel.levels, nearest);
      EXPECT_EQ(tables.Floor, 0);
      EXPECT_EQ(tables.CodeValues, panel.levels);
      for (int v = 0; v < 256; ++v) {
        const int expected = NearestByHand(panel.levels, v, nearest);
        ASSERT_EQ(SmartLevel(tables, static_cast<std::uint8_t>(v)), panel.levels[expected]) << v;
        // Past the last code any value takes, the lookup can only give 15,
        // whose level is the same.
        if (panel.levels[15] != panel.levels[expected]) {
          ASSERT_EQ(SmartCode(tables, static_cast<std::uint8_t>(v)), expected) << v;
        }
      }
    }
}

TEST(PanelLevels, SwitchingPointsAsWorkedOutByHand) {
  // 0 and 10 tie at 5, which keeps code 0; 10 and 30 tie at 20.
  const CodeTables tables =
      TablesFromLevels({0, 10, 30, 31, 31, 60, 100, 140, 180, 200, 210, 220, 230, 240, 250, 255}, NearestIn::Values);
  EXPECT_EQ(tables.SwitchPoints, (CodeTable{0, 6, 21, 31, 46, 46, 81, 121, 161, 191, 206, 216, 226, 236, 246, 253}));
  EXPECT_EQ(SmartCode(tables, 31), 3);  // code 4 has the same level: the lower code takes it
  EXPECT_EQ(SmartCode(tables, 45), 3);
  EXPECT_EQ(SmartCode(tables, 46), 5);

  // In linear light half of white's light is the value 188, not 128.
  const CodeTables linear = TablesFromLevels({0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
                                             NearestIn::LinearLight);
  EXPECT_EQ(linear.SwitchPoints[1], 188);
  EXPECT_EQ(SmartLevel(linear, 187), 0);
  EXPECT_EQ(SmartLevel(linear, 188), 255);
}

TEST(PanelLevels, TheLevelsOfATftAreTheUniformRounding) {
  CodeTable levels{};
  for (int code = 0; code < CodeCount; ++code) levels[code] = static_cast<std::uint8_t>(17 * code);
  EXPECT_EQ(SmartLevels(TablesFromLevels(levels, NearestIn::Values)), UniformLevels());
}

TEST(PanelLevels, MeasuredLightBecomesTheValueOfThatSrgbLight) {
  // Y / Y15: 0.001 on the straight part (3.29), 0.18 (117.6), 0.214 (127.49), 0.5 (187.5).
  const CodeTable levels =
      LevelsOfLight({0, 0.1, 1, 18, 21.4, 50, 50, 60, 70, 80, 90, 95, 99, 99.9, 100, 100});
  EXPECT_EQ(levels, (CodeTable{0, 3, 25, 118, 127, 188, 188, 203, 218, 231, 243, 249, 254, 255, 255, 255}));
  // Any unit: only the ratio to white counts.
  EXPECT_EQ(LevelsOfLight({0, 1, 10, 180, 214, 500, 500, 600, 700, 800, 900, 950, 990, 999, 1000, 1000}), levels);
}

}  // namespace
