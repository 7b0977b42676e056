/*
 * Paints which of two roundings lies nearer the original, by subtracting their squared errors.
 * When rounding depends on the channel value alone, a table built once supplies the differences;
 * otherwise they are measured from the rounded pictures. Both routes end in DifferencePixel.
 */
#include "DifferencePicture.h"

#include <algorithm>

#include "ValueRounding.h"

DifferenceRule::DifferenceRule(const CodeTables& tables) {
  const LevelTable simpleLevels = SimpleLevels(), smartLevels = SmartLevels(tables);
  for (int v = 0; v < 256; ++v) {
    const int simple = v - simpleLevels[v], smart = v - smartLevels[v];
    // Positive where smart is closer: errors of 5 and 3 give 25 - 9 = 16. Summing three such gains
    // equals subtracting the two error sums.
    Gain[v] = simple * simple - smart * smart;
  }
}

namespace {

int SquaredDistance(std::uint32_t a, std::uint32_t b) {
  int sum = 0;
  for (int shift : {16, 8, 0}) {
    // Cast before subtracting, so that a negative difference does not wrap as unsigned.
    const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
    sum += d * d;
  }
  return sum;
}

}  // namespace

void FillDifferencePicture(const CodeTables& tables, const PixelRows& original, const PixelRows& difference) {
  CheckResultRows(original, {difference});
  const DifferenceRule rule(tables);
  for (int y = 0; y < original.Height; ++y) {
    const std::uint32_t* source = original.Row(y);
    std::uint32_t* target = difference.Row(y);
    for (int x = 0; x < original.Width; ++x) target[x] = rule(source[x]);
  }
}

void FillDifferenceOfRoundings(const PixelRows& original, const PixelRows& simple, const PixelRows& smart,
                               const PixelRows& difference) {
  CheckResultRows(original, {simple, smart, difference});
  for (int y = 0; y < original.Height; ++y) {
    const std::uint32_t *source = original.Row(y), *simpleRow = simple.Row(y), *smartRow = smart.Row(y);
    std::uint32_t* target = difference.Row(y);
    for (int x = 0; x < original.Width; ++x) {
      // Errors of 50 and 30 give d = 20, hence green 64.
      const int d = SquaredDistance(source[x], simpleRow[x]) - SquaredDistance(source[x], smartRow[x]);
      target[x] = DifferencePixel(d);
    }
  }
}
