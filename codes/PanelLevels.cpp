#include "PanelLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "LinearLight.h"

namespace {

int Distance(int a, int b, NearestIn nearest) {
  if (nearest == NearestIn::LinearLight)
    return std::abs(int{LinearOf(static_cast<std::uint8_t>(a))} - int{LinearOf(static_cast<std::uint8_t>(b))});
  return std::abs(a - b);
}

// The code of the nearest level; scanning up and replacing only on a
// strictly nearer level gives a tie to the lower code.
int NearestCode(const CodeTable& levels, int value, NearestIn nearest) {
  int best = 0;
  for (int code = 1; code < CodeCount; ++code)
    if (Distance(value, levels[code], nearest) < Distance(value, levels[best], nearest)) best = code;
  return best;
}

// The inverse of the sRGB transfer function, u in 0 to 1.
double SrgbOfLinear(double linear) {
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

}  // namespace

CodeTables TablesFromLevels(const CodeTable& levels, NearestIn nearest) {
  CodeTables tables;
  tables.CodeValues = levels;
  tables.Floor = LevelsFloor;
  // SwitchPoints[j] is the least value whose nearest code is j or above;
  // the nearest code never falls as the value rises.
  tables.SwitchPoints.fill(255);
  tables.SwitchPoints[0] = 0;
  int code = 0;
  for (int value = 0; value < 256; ++value)
    for (const int nearestCode = NearestCode(levels, value, nearest); code < nearestCode;)
      tables.SwitchPoints[++code] = static_cast<std::uint8_t>(value);
  return tables;
}

CodeTable LevelsOfLight(const std::array<double, CodeCount>& light) {
  CodeTable levels{};
  for (int code = 0; code < CodeCount; ++code) {
    const double value = 255 * SrgbOfLinear(light[code] / light[CodeCount - 1]);
    levels[code] = static_cast<std::uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
  }
  return levels;
}
